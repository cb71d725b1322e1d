#!/usr/bin/python3
"""Long texts in the interval field: how the window answers with 10 KiB to 10 MiB pasted into it.

For each size the program is launched afresh on a private Xvfb, the interval field is entered by
Tab and a text of that size is pasted over its selection with Ctrl+V from the X clipboard, which
xclip serves. The text is zeros ending in 100, which reads as the interval 100 ms, so a key can
be timed by the run it starts: its answer is the first click's arrival minus the X server's
receipt of the key (the click probe sees both) minus the 100 ms interval. With the field focused
throughout, each size gives:

  X copy     how long xclip takes to read the text from xclip: the X clipboard's own share
  paste      Ctrl+V then F10: the answer to F10, which waits for the paste to be done
  idle CPU   CPU time over 5 s with nothing happening but the caret blinking
  F10        F10 alone (median of three)
  edit       End, BackSpace, 0 (which leave the text as it was), then F10 (median of three)
  clicks     a 10 s run with the long text as its interval: clicks that came (100 are due) and
             the longest gap between two of them
  RSS        resident memory after all that, and its peak over the program's life

A key that gets no answer within 120 s ends that size's measurement. The Linux program is measured
by default; --wine measures Quenvar.exe under wine as well, on an Xvfb with openbox, with a wine
prefix of the benchmark's own (as a user's, without font substitutes), where the Win32 probe
window counts the clicks (clicks made inside wine never reach the X server). Each run writes
results.json and table.txt to a new folder under build/bench-results/.

    /usr/bin/python3 bench/longtext.py                    # the Linux program, every size
    /usr/bin/python3 bench/longtext.py --wine             # and build/win32/Quenvar.exe
    QUENVAR_WINE=/usr/lib/wine/wine64 /usr/bin/python3 bench/longtext.py --wine \\
        --win-build build/win64                           # where only 64-bit wine runs
    /usr/bin/python3 bench/longtext.py --sizes 10,100     # 10 KiB and 100 KiB only
"""

from __future__ import annotations

import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "tools"))

from clickbench import loadavg, source_version  # noqa: E402
from quenvar_driver import QuenvarWindow, tabs_between  # noqa: E402
from subjects import cpu_seconds, status_kib  # noqa: E402
from xsession import XSession  # noqa: E402

SIZES_KIB = (10, 100, 1024, 10240)
INTERVAL_MS = 100
IDLE_SECONDS = 5
RUN_SECONDS = 10
KEY_REPEATS = 3
ANSWER_TIMEOUT = 120.0
# Where the clicks land: a probe window away from the program's, which keeps the keyboard focus.
PROBE_AREA = (600, 500, 200, 200)
WINE_RUN = REPO / "scripts" / "wine-run"
NS_PER_MS = 1_000_000


def interval_text(size: int) -> str:
    """size characters that read as the interval 100."""
    return "0" * (size - 3) + "100"


def size_name(size: int) -> str:
    return f"{size >> 20} MiB" if size >= 1 << 20 else f"{size >> 10} KiB"


class Unanswered(Exception):
    """The program did not answer a key within ANSWER_TIMEOUT."""


class Subject:
    """One launch of a program under measurement. The X click probe times every key as the X
    server takes it; presses() times the clicks, wherever they are counted."""

    def __init__(self, x: XSession, probe_windows: list[tuple[int, int, int, int]]):
        self.x = x
        self.probe = x.probe(windows=probe_windows, keys=True)
        x.xdotool("mousemove", str(PROBE_AREA[0] + 100), str(PROBE_AREA[1] + 100))
        self.window: QuenvarWindow | None = None

    def presses(self) -> list[int]:
        raise NotImplementedError

    def wait_for_presses(self, count: int) -> None:
        """Waits until count presses have come; raises Unanswered after ANSWER_TIMEOUT."""
        raise NotImplementedError

    def press(self, *keys: str) -> None:
        self.window.press(*keys)

    def last_key_before(self, ns: int) -> int:
        return max(e.ns for e in self.probe.events(button=None) if e.kind == "key" and e.ns < ns)

    def cpu_seconds(self) -> float:
        return cpu_seconds(self.window.process.pid)

    def memory_mib(self, field: str = "VmRSS") -> float:
        return status_kib(self.window.process.pid, field) / 1024


class LinuxSubject(Subject):
    """The Linux program on an Xvfb without a window manager; clicks land on the X probe."""

    def __init__(self, x: XSession, binary: Path):
        super().__init__(x, [PROBE_AREA])
        self.window = QuenvarWindow(x, [str(binary)], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)

    def presses(self) -> list[int]:
        return self.probe.times("press")

    def wait_for_presses(self, count: int) -> None:
        if not self.probe.wait_for_count("press", count, timeout=ANSWER_TIMEOUT):
            raise Unanswered(f"no click within {ANSWER_TIMEOUT} s")


class WineSubject(Subject):
    """Quenvar.exe under wine on an Xvfb with openbox; clicks land on the Win32 probe window,
    whose lines are timed as they arrive."""

    def __init__(self, x: XSession, build: Path, prefix: Path):
        super().__init__(x, [])
        self._presses: list[int] = []
        self._changed = threading.Condition()
        wine = [str(WINE_RUN), str(prefix)]
        # On a loaded machine wine's desktop may come up too late for the first window of a
        # session, which then fails to open: one more try.
        for _ in range(2):
            probe = x.spawn([*wine, str(build / "tests" / "win32" / "win32-click-probe.exe"),
                             ",".join(map(str, PROBE_AREA))],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=sys.stderr,
                            text=True)
            ready = threading.Event()
            threading.Thread(target=self._read, args=(probe, ready), daemon=True).start()
            deadline = time.monotonic() + 120
            while not ready.wait(0.1) and probe.poll() is None and time.monotonic() < deadline:
                pass
            if ready.is_set():
                break
        else:
            raise RuntimeError("the Win32 click probe did not come up")
        # wine-run and wine exec into the program, which keeps the launched process's id.
        self.window = QuenvarWindow(x, [*wine, str(build / "Quenvar.exe")], key_delay_ms=40,
                                    timeout=120, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)

    def _read(self, probe: subprocess.Popen, ready: threading.Event) -> None:
        for line in probe.stdout:
            if line.strip() == "ready":
                ready.set()
            elif line.startswith("down "):  # "down left"
                with self._changed:
                    self._presses.append(time.monotonic_ns())
                    self._changed.notify_all()

    def presses(self) -> list[int]:
        with self._changed:
            return list(self._presses)

    def wait_for_presses(self, count: int) -> None:
        with self._changed:
            if not self._changed.wait_for(lambda: len(self._presses) >= count, ANSWER_TIMEOUT):
                raise Unanswered(f"no click within {ANSWER_TIMEOUT} s")


def wait_until_quiet(subject: Subject) -> None:
    """Waits until no click has come for three intervals: the run has stopped."""
    quiet_ns = 3 * INTERVAL_MS * NS_PER_MS
    deadline = time.monotonic() + ANSWER_TIMEOUT
    while time.monotonic() < deadline:
        presses = subject.presses()
        if not presses or time.monotonic_ns() - presses[-1] > quiet_ns:
            return
        time.sleep(0.05)
    raise Unanswered(f"clicks still came {ANSWER_TIMEOUT} s after Esc")


def answer_ms(subject: Subject, *keys: str) -> float:
    """Presses keys ending in F10; returns how long the run took to start after the last key
    reached the X server (ms), then stops the run."""
    before = len(subject.presses())
    subject.press(*keys)
    subject.wait_for_presses(before + 1)
    first = subject.presses()[before]
    subject.press("Escape")
    wait_until_quiet(subject)
    return (first - subject.last_key_before(first)) / NS_PER_MS - INTERVAL_MS


def click_run(subject: Subject) -> dict:
    before = len(subject.presses())
    started = time.monotonic_ns()
    subject.press("F10")
    time.sleep(RUN_SECONDS)
    subject.press("Escape")
    wait_until_quiet(subject)
    presses = [t for t in subject.presses()[before:] if t - started <= RUN_SECONDS * 1e9]
    gaps = [(b - a) / NS_PER_MS for a, b in zip(presses, presses[1:])]
    return {"clicks": len(presses), "max_gap_ms": max(gaps) if gaps else None}


def measure_size(subject: Subject, size: int, row: dict) -> None:
    """Fills row with the figures of one size, as far as the program answers."""
    row["rss_start_mib"] = subject.memory_mib()
    x = subject.x
    x.set_clipboard(interval_text(size))
    copy_started = time.monotonic()
    if x.clipboard() != interval_text(size):
        raise RuntimeError("xclip does not hold the text")
    row["x_copy_ms"] = (time.monotonic() - copy_started) * 1000
    subject.press(*tabs_between("btnStart", "edtClick"))  # keyboard entry selects "2000"
    row["paste_ms"] = answer_ms(subject, "ctrl+v", "F10")
    before = subject.cpu_seconds()
    time.sleep(IDLE_SECONDS)
    row["idle_cpu_pct"] = (subject.cpu_seconds() - before) / IDLE_SECONDS * 100
    row["f10_ms"] = [answer_ms(subject, "F10") for _ in range(KEY_REPEATS)]
    row["edit_ms"] = [answer_ms(subject, "End", "BackSpace", "0", "F10")
                      for _ in range(KEY_REPEATS)]
    row.update(click_run(subject))


def measure(launch, sizes: list[int]) -> list[dict]:
    rows = []
    for size in sizes:
        print(f"  {size_name(size)}", file=sys.stderr, flush=True)
        row = {"size": size, "loadavg_before": loadavg()}
        with launch() as subject:
            try:
                measure_size(subject, size, row)
            except Unanswered as error:
                row["unanswered"] = str(error)
            row["rss_end_mib"] = subject.memory_mib()
            row["rss_peak_mib"] = subject.memory_mib("VmHWM")
        rows.append(row)
    return rows


class Launch:
    """A with block around one launch: its own X server, and for wine the prefix's wineserver,
    ended with the display so that the next launch's wine starts on its own."""

    def __init__(self, start, window_manager: bool, env: dict[str, str] | None = None):
        self.start = start
        self.window_manager = window_manager
        self.env = env or {}

    def __call__(self) -> Launch:
        return self

    def __enter__(self) -> Subject:
        self.x = XSession(window_manager=self.window_manager)
        self.x.__enter__()
        self.x.env.update(self.env)
        try:
            return self.start(self.x)
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *exc) -> None:
        if "WINEPREFIX" in self.env:
            subprocess.run(["wineserver", "-k"], env=self.x.env, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.x.env, timeout=60)
        self.x.close()


def prepare_prefix(prefix: Path) -> None:
    """Creates the wine prefix before the first launch (wine-run does it when asked for wine's
    version), so that no launch waits for it."""
    env = {**os.environ, "WINEPREFIX": str(prefix), "WINEDEBUG": "-all"}
    subprocess.run([str(WINE_RUN), str(prefix), "--version"], env=env, check=True, timeout=600,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, timeout=120)


def cell(value, digits: int = 0) -> str:
    if isinstance(value, list):
        value = statistics.median(value) if value else None
    return "-" if value is None else f"{value:.{digits}f}"


def table(program: str, rows: list[dict]) -> str:
    columns = [("X copy", "ms", "x_copy_ms", 0), ("paste", "ms", "paste_ms", 0),
               ("idle CPU", "%", "idle_cpu_pct", 1), ("F10", "ms", "f10_ms", 0),
               ("edit", "ms", "edit_ms", 0), ("clicks", "/100", "clicks", 0),
               ("max gap", "ms", "max_gap_ms", 0), ("RSS", "MiB", "rss_end_mib", 0),
               ("peak", "MiB", "rss_peak_mib", 0)]
    lines = [f"{program}: text pasted into the focused interval field; answers in ms from the "
             f"key to the run's start (median of {KEY_REPEATS} for F10 and edit)",
             f"{'size':>8}" + "".join(f"{name:>10}" for name, _, _, _ in columns),
             f"{'':>8}" + "".join(f"{unit:>10}" for _, unit, _, _ in columns)]
    for row in rows:
        lines.append(f"{size_name(row['size']):>8}" + "".join(
            f"{cell(row.get(key), digits):>10}" for _, _, key, digits in columns))
        if "unanswered" in row:
            lines.append(f"{'':>8}  measurement stopped there: {row['unanswered']}")
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default=",".join(map(str, SIZES_KIB)),
                        help="text sizes in KiB, comma-separated (default: %(default)s)")
    parser.add_argument("--quenvar", type=Path, default=REPO / "build" / "linux" / "quenvar")
    parser.add_argument("--no-linux", action="store_true", help="leave out the Linux program")
    parser.add_argument("--wine", action="store_true", help="measure Quenvar.exe under wine")
    parser.add_argument("--win-build", type=Path, default=REPO / "build" / "win32",
                        help="the Windows build: Quenvar.exe and tests/win32/win32-click-probe.exe")
    parser.add_argument("--out", type=Path, default=REPO / "build" / "bench-results")
    args = parser.parse_args()
    sizes = [int(kib) * 1024 for kib in args.sizes.split(",")]

    out = args.out / datetime.datetime.now().strftime("longtext-%Y%m%d-%H%M%S")
    out.mkdir(parents=True)
    results = {"source": source_version(), "cores": os.cpu_count(), "programs": {}}
    launches = []
    if not args.no_linux:
        launches.append((f"Linux ({args.quenvar})", Launch(
            lambda x: LinuxSubject(x, args.quenvar), window_manager=False)))
    if args.wine:
        prefix = out / "wineprefix"
        prepare_prefix(prefix)
        launches.append((f"wine ({args.win_build / 'Quenvar.exe'})", Launch(
            lambda x: WineSubject(x, args.win_build, prefix), window_manager=True,
            env={"WINEPREFIX": str(prefix), "WINEDEBUG": "-all"})))
    tables = []
    for name, launch in launches:
        print(name, file=sys.stderr, flush=True)
        rows = measure(launch, sizes)
        results["programs"][name] = rows
        tables.append(table(name, rows))
    text = "\n\n".join(tables) + "\n"
    (out / "results.json").write_text(json.dumps(results, indent=1))
    (out / "table.txt").write_text(text)
    print(text)
    print(f"written to {out}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
