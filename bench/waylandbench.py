"""The Wayland scenarios of the click-timing benchmark: on each Wayland path Quenvar clicks
through, in a private headless session of the compositor that offers it, idle, Quenvar against
wl-loop, a plain deadline loop through the same path (bench/deadline_loop.h), the two taking
turns within each run; the press times as the tests' own Wayland window (wayland-click-probe)
receives them. The loop also says when it sent each press, which gives the path's
press-to-receipt latency.

    sway    the wlroots virtual pointer   wl-loop: wayland-deadline-clicker
    KWin    KDE's fake input              the program installed with its desktop entry, as in
                                          test_kwin; wl-loop: wayland-deadline-clicker, given a
                                          desktop entry of its own
    mutter  the desktop portal's          wl-loop: portal-deadline-clicker, a session of its own;
            RemoteDesktop session         each start granted by answering GNOME's question as the
                                          tests do
"""

from __future__ import annotations

import contextlib
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import IO, Callable, Iterator

import figures
import report
import soak as soaks
from kwinsession import KWinSession, install_build
from muttersession import MutterSession
from session import Probe, SessionError
from subjects import QuenvarError, WaylandQuenvar
from swaysession import SwaySession
from wlsession import CompositorSession

INTERVAL_MS = 100
FULL_CLICKS, QUICK_CLICKS = 200, 20
TOOLS = ("quenvar", "wl-loop")


class ClickPath:
    """A compositor and the way Quenvar clicks there: its session, how Quenvar starts and ends in
    it, and the deadline loop through the same path. The pointer rests on the probe's window."""

    compositor = ""
    path = ""
    probe_window = (600, 450, 400, 300)  # clear of the program's window in the middle
    loop = "wayland-deadline-clicker"

    def __init__(self, quenvar: Path, loops: Path, log: IO):
        self.quenvar = quenvar
        self.loops = loops
        self.log = log

    @classmethod
    def scenario(cls, clicks: int) -> str:
        return f"{cls.compositor} {INTERVAL_MS} x {clicks}"

    def session(self) -> contextlib.AbstractContextManager[CompositorSession]:
        raise NotImplementedError

    def rest_pointer(self, wl: CompositorSession, probe: Probe) -> None:
        x, y, width, height = self.probe_window
        wl.point_at(x + width // 2, y + height // 2)

    def start_quenvar(self, wl: CompositorSession) -> WaylandQuenvar:
        return WaylandQuenvar(wl, self.quenvar, self.log)

    def end_quenvar(self, app: WaylandQuenvar) -> None:
        app.stop()
        time.sleep(0.2)  # a click under way when Esc came completes
        app.exit()

    def open_probe(self, wl: CompositorSession) -> contextlib.AbstractContextManager[Probe]:
        return wl.probe(window=self.probe_window)

    def prepare_loop(self, wl: CompositorSession, probe: Probe,
                     args: list[str]) -> Callable[[int | None], subprocess.Popen]:
        """Readies the loop with these arguments (interval, clicks; the button first if not the
        left); returns what starts it, with its first click at the given CLOCK_MONOTONIC time
        (ns), or an interval on when that is None."""
        self.rest_pointer(wl, probe)

        def go(first_at: int | None) -> subprocess.Popen:
            timing = ["--first-at", str(first_at)] if first_at else []
            return wl.spawn([str(self.loops / self.loop), *timing, *args],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
        return go

    def run_loop(self, wl: CompositorSession, probe: Probe, clicks: int) -> list[int]:
        """Runs the loop for clicks presses; returns when it sent each (ns)."""
        loop = self.prepare_loop(wl, probe, [str(INTERVAL_MS), str(clicks)])(None)
        return self.finish_loop(loop, clicks)

    def finish_loop(self, loop: subprocess.Popen, clicks: int) -> list[int]:
        """Waits for the loop's end; returns when it sent each press (ns)."""
        out, err = loop.communicate(timeout=clicks * INTERVAL_MS / 1000 + 30)
        if loop.returncode != 0:
            raise QuenvarError(f"{self.loop} exited with {loop.returncode}: {err.strip()}")
        return _sent_presses(out)


class Sway(ClickPath):
    compositor = "sway"
    path = "wlroots virtual pointer"

    def session(self) -> SwaySession:
        return SwaySession()


class KWin(ClickPath):
    compositor = "KWin"
    path = "KDE fake input"

    @contextlib.contextmanager
    def session(self) -> Iterator[KWinSession]:
        # KWin offers its fake input only to a program whose desktop entry asks for it.
        with tempfile.TemporaryDirectory(prefix="quenvar-prefix-") as prefix:
            self.installed = install_build(self.quenvar.parent, Path(prefix))
            with KWinSession(data_dirs=[Path(prefix) / "share"],
                             fake_input_programs=[self.loops / self.loop]) as wl:
                yield wl

    def start_quenvar(self, wl: CompositorSession) -> WaylandQuenvar:
        return WaylandQuenvar(wl, self.installed, self.log)


class Mutter(ClickPath):
    compositor = "mutter"
    path = "portal RemoteDesktop"
    # Clear of the top-left corner, where mutter puts new windows when the session's fullscreen
    # backdrop leaves no free place, and of the middle, where the portal's question shows.
    probe_window = (790, 570, 200, 160)
    loop = "portal-deadline-clicker"

    def session(self) -> MutterSession:
        return MutterSession()

    def rest_pointer(self, wl: MutterSession, probe: Probe) -> None:
        # Mutter delivers a button to a window only once the pointer has entered it; answering
        # the portal's question moves the pointer about.
        probe.forget_pointer()
        super().rest_pointer(wl, probe)
        if not probe.wait_for_pointer():
            raise QuenvarError("mutter: the pointer never entered the probe's window")

    def start_quenvar(self, wl: MutterSession) -> WaylandQuenvar:
        # Each run keeps its state in a folder of its own, so that GNOME asks every run alike,
        # where it could remember the grant.
        state = tempfile.mkdtemp(dir=wl.runtime_dir)
        wl.forget_program_windows()  # the last run's window has gone; the next may come there
        return WaylandQuenvar(wl, self.quenvar, self.log,
                              before_window=lambda: wl.answer_portal(share=True),
                              env={**wl.env, "XDG_STATE_HOME": state})

    def end_quenvar(self, app: WaylandQuenvar) -> None:
        # The clicks gave the probe's window the keyboard focus, so keys no longer reach the
        # program; it ends on SIGTERM as by F12, releasing the button first.
        app.process.send_signal(signal.SIGTERM)
        if app.wait_for_exit() != 0:
            raise QuenvarError("mutter: quenvar did not end cleanly on SIGTERM")

    def prepare_loop(self, wl: MutterSession, probe: Probe,
                     args: list[str]) -> Callable[[int | None], subprocess.Popen]:
        # The loop's own session is asked for and granted first; it starts on a line on stdin.
        loop = wl.spawn([str(self.loops / self.loop), *args], stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        wl.answer_portal(share=True)
        if loop.stdout.readline().strip() != "ready":
            raise QuenvarError(f"{self.loop} was not granted the pointer: "
                               f"{loop.communicate(timeout=10)[1].strip()}")
        self.rest_pointer(wl, probe)

        def go(first_at: int | None) -> subprocess.Popen:
            loop.stdin.write(f"{first_at or 'go'}\n")
            loop.stdin.flush()
            return loop
        return go


PATHS = {path.compositor.lower(): path for path in (Sway, KWin, Mutter)}
SCENARIOS = {path.scenario(clicks) for path in PATHS.values()
             for clicks in (FULL_CLICKS, QUICK_CLICKS)}


def _sent_presses(output: str) -> list[int]:
    return [int(line.split()[2]) for line in output.splitlines() if line.startswith("sent press ")]


def _wait_for_releases(probe: Probe, clicks: int, what: str) -> None:
    if not probe.wait_for_count("release", clicks, timeout=clicks * INTERVAL_MS / 1000 * 2 + 10):
        where = "on" if probe.wait_for_pointer(timeout=0) else "no longer on"
        raise QuenvarError(f"only {len(probe.times('press'))} presses came from {what} (the "
                           f"pointer is {where} the probe's window, as it last reported)")


def _run_quenvar(path: ClickPath, wl: CompositorSession, probe: Probe, clicks: int):
    app = path.start_quenvar(wl)
    path.rest_pointer(wl, probe)
    probe.clear()
    app.start(INTERVAL_MS)
    _wait_for_releases(probe, clicks, f"quenvar on {path.compositor}")
    path.end_quenvar(app)
    return probe.times("press")[:clicks], probe.times("release")[:clicks]


def _run_loop(path: ClickPath, wl: CompositorSession, probe: Probe, clicks: int):
    probe.clear()
    sent = path.run_loop(wl, probe, clicks)
    _wait_for_releases(probe, clicks, f"wl-loop on {path.compositor}")
    presses = probe.times("press")[:clicks]
    latencies = [(received - left) / figures.NS_PER_MS for left, received in zip(sent, presses)]
    return presses, probe.times("release")[:clicks], latencies


def measure_each(paths: list[ClickPath], failures: dict,
                 measure_one: Callable[[ClickPath], None]) -> None:
    """Measures each path by measure_one; a path whose runs fail is named with the failure in
    failures, and the others are still measured."""
    for path in paths:
        try:
            measure_one(path)
        # What the sessions raise when a program or tool fails, or a wait for one times out.
        except (QuenvarError, SessionError, AssertionError) as failure:
            print(f"  {path.compositor} failed: {failure}", file=sys.stderr, flush=True)
            failures[path.compositor] = str(failure)


def measure(quenvar: Path, loops: Path, compositors: list[str], runs: int, quick: bool, log: IO,
            results: dict) -> None:
    """Adds each compositor's measurements to results["measurements"], and the loop's
    press-to-receipt latency there to results["wayland_latency_ms"][compositor]. A compositor
    whose runs fail is named with the failure in results["wayland_failures"]. loops is the folder
    of the built deadline loops; quenvar is taken from a build, which KWin's scenario installs."""
    clicks = QUICK_CLICKS if quick else FULL_CLICKS
    results.setdefault("wayland_latency_ms", {})
    results.setdefault("wayland_failures", {})

    def measure_one(path: ClickPath) -> None:
        latencies = _measure_path(path, clicks, runs, results["measurements"])
        results["wayland_latency_ms"][path.compositor] = {
            "scenario": path.scenario(clicks), "path": path.path, "presses": len(latencies),
            "median": statistics.median(latencies),
            "p95": figures.percentile(latencies, 0.95), "max": max(latencies)}

    measure_each([PATHS[name](quenvar, loops, log) for name in compositors],
                 results["wayland_failures"], measure_one)


def _measure_path(path: ClickPath, clicks: int, runs: int, measurements: list) -> list[float]:
    """Runs quenvar and the loop in turn, runs times, in one session of the path's compositor;
    returns the loop's press-to-receipt latencies."""
    scenario = path.scenario(clicks)
    latencies: list[float] = []
    with path.session() as wl, path.open_probe(wl) as probe:
        for run in range(runs):
            for tool in TOOLS:
                print(f"  idle run {run + 1}/{runs}: {scenario}, {tool}", file=sys.stderr,
                      flush=True)
                if tool == "quenvar":
                    presses, releases = _run_quenvar(path, wl, probe, clicks)
                else:
                    presses, releases, latency = _run_loop(path, wl, probe, clicks)
                    latencies += latency
                measurements.append({
                    "scenario": scenario, "interval_ms": INTERVAL_MS, "on_schedule": True,
                    "load": "idle", "tool": tool, "run": run + 1,
                    "figures": figures.run_figures(presses, releases, INTERVAL_MS),
                    "presses_ns": [t - presses[0] for t in presses],
                    "releases_ns": [t - presses[0] for t in releases]})
    return latencies


def soak(quenvar: Path, loops: Path, compositors: list[str], minutes: float | None, log: IO,
         results: dict) -> None:
    """Adds a soak on each compositor's path to results["soaks"] (see soak.py), one click per
    hold for ten minutes, or for the given minutes where they are set; a path whose soak fails is
    named in results["soak_failures"]."""
    for name in compositors:
        path = PATHS[name](quenvar, loops, log)
        plan = soaks.Soak(path.compositor, 1, 10).lasting(minutes)
        with soaks.recorded(plan, results), path.session() as wl, \
                path.open_probe(wl) as probe:
            app = path.start_quenvar(wl)
            path.rest_pointer(wl, probe)
            results["soaks"].append(
                soaks.run(plan, app, probe, wl.env["DBUS_SESSION_BUS_ADDRESS"]))
            path.end_quenvar(app)


GOAL_FIGURES = (("drift_ms", "drift"), ("deviation_median_ms", "dev p50"),
                ("deviation_p95_ms", "dev p95"), ("deviation_p99_ms", "dev p99"),
                ("deviation_max_ms", "dev max"), ("mean_hold_ms", "hold"))


def goals(rows: list[dict], latency: dict, failures: dict) -> list[str]:
    """Quenvar's figures on each Wayland path against the goals, beside the loop's from the same
    run: drift within 1 ms, and a p95 deviation within 0.5 ms or within 1.5 x the loop's; then
    the paths whose runs failed."""
    lines = ["Goals on Wayland (idle; median of the runs; wl-loop: a plain deadline loop through "
             "the same path in the same run; ms)",
             f"{'':40}" + "".join(f"{label:>10}" for _, label in GOAL_FIGURES)]
    for compositor, measured in latency.items():
        by_tool = {r["tool"]: r["figures"] for r in rows if r["scenario"] == measured["scenario"]}
        if set(by_tool) != set(TOOLS):
            continue

        def median(tool: str, name: str) -> float:
            return by_tool[tool][name][0]

        where = f"{compositor} ({measured['path']})"
        for tool in TOOLS:
            lines.append(f"{where if tool == 'quenvar' else '':<31}{tool:<9}" + "".join(
                f"{report.number(median(tool, name)):>10}" for name, _ in GOAL_FIGURES))
        drift = median("quenvar", "drift_ms")
        p95, loop_p95 = median("quenvar", "deviation_p95_ms"), median("wl-loop",
                                                                      "deviation_p95_ms")
        verdicts = [(abs(drift) <= 1, "|drift| <= 1 ms"),
                    (p95 <= 0.5 or p95 <= 1.5 * loop_p95,
                     "deviation p95 <= 0.5 ms, or <= 1.5 x wl-loop's")]
        lines += [f"  {'met ' if met else 'MISS'}  {label}" for met, label in verdicts]
        lines.append(f"  press-to-receipt (wl-loop, {measured['presses']} presses): median "
                     f"{measured['median']:.3f} ms, p95 {measured['p95']:.3f} ms, max "
                     f"{measured['max']:.3f} ms")
    lines += [f"  FAIL  {compositor}: {failure}" for compositor, failure in failures.items()]
    return lines
