"""The two clickers under test, driven as a user would drive them, and what the kernel says about
their processes."""

from __future__ import annotations

import os
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import IO, Callable, Sequence

from quenvar_driver import QuenvarWindow, WaylandQuenvarWindow
from session import Probe
from wlsession import CompositorSession
from xsession import XSession

NS_PER_S = 1_000_000_000


def cpu_seconds(pid: int) -> float:
    """CPU time used so far by every thread of a process, from the scheduler's nanosecond
    counters (utime and stime tick only every 10 ms)."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / NS_PER_S


def status_kib(pid: int, field: str) -> int:
    """A memory figure (VmRSS, VmHWM, ...) of a process, in KiB."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise KeyError(f"/proc/{pid}/status has no {field}")


def loadavg() -> str:
    """The machine's load average over 1, 5 and 15 minutes."""
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


class QuenvarError(RuntimeError):
    """The program did not do what a user would expect of it."""


class _Controls:
    """A run driven by keys, and what the kernel says about the program's process, on any
    display. Keys go to its window, which keeps the focus: the pointer rests on a probe window
    that absorbs the clicks."""

    def start(self, interval_ms: int) -> None:
        """Types the interval into its field and presses F10."""
        self.enter_interval(str(interval_ms))
        self.press("F10")

    def stop(self) -> None:
        self.press("Escape")

    def exit(self, timeout: float = 10.0) -> int:
        """Presses F12 and waits for the program to end; returns its exit status."""
        self.press("F12")
        try:
            return self.wait_for_exit(timeout)
        except AssertionError:
            self.process.kill()
            self.process.wait()
            raise QuenvarError(f"F12 did not end the program within {timeout} s") from None

    def cpu_seconds(self) -> float:
        return cpu_seconds(self.process.pid)

    def rss_kib(self) -> int:
        return status_kib(self.process.pid, "VmRSS")

    def peak_rss_kib(self) -> int:
        return status_kib(self.process.pid, "VmHWM")


class Quenvar(_Controls, QuenvarWindow):
    """One launch of the Linux program on an X display, with click options on its command line
    if given."""

    def __init__(self, x: XSession, probe: Probe, binary: Path, log: IO,
                 options: Sequence[str] = ()):
        super().__init__(x, [str(binary), *options], stdout=log, stderr=log)
        mapped = probe.map_time(int(self.window), since_ns=self.launched_ns)
        self.launch_to_mapped_ms = (mapped - self.launched_ns) / 1e6 if mapped else None


class WaylandQuenvar(_Controls, WaylandQuenvarWindow):
    """One launch of the Linux program in a Wayland compositor's session; before_window is what
    the user does before its window comes (see WaylandQuenvarWindow)."""

    def __init__(self, session: CompositorSession, binary: Path, log: IO,
                 before_window: Callable[[], None] = lambda: None, **popen_args):
        super().__init__(session, [str(binary)], stdout=log, stderr=log,
                         before_window=before_window, **popen_args)


@dataclass
class ProcessCost:
    """What one clicker process cost, from start to end."""

    cpu_seconds: float
    peak_rss_kib: int


def run_to_end(x: XSession, args: list[str]) -> ProcessCost:
    process = x.spawn(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                      stderr=subprocess.PIPE, text=True)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} exited with {process.returncode}: "
                           f"{process.stderr.read().strip()}")
    # ru_maxrss is in KiB on Linux.
    return ProcessCost(usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


def xdotool_click(x: XSession, clicks: int, delay_ms: int) -> ProcessCost:
    """Runs `xdotool click --repeat clicks --delay delay_ms 1` to its end."""
    return run_to_end(x, ["xdotool", "click", "--repeat", str(clicks), "--delay", str(delay_ms),
                          "1"])


def deadline_click(x: XSession, binary: Path, clicks: int, interval_ms: int) -> ProcessCost:
    """Runs the plain deadline loop (deadline-clicker) to its end."""
    return run_to_end(x, [str(binary), str(interval_ms), str(clicks)])


class CpuHog:
    """Keeps every core busy with a spinning process each, for a with block."""

    def __init__(self, cores: int | None = None):
        self.cores = cores or os.cpu_count() or 1
        self.processes: list[subprocess.Popen] = []

    def __enter__(self) -> CpuHog:
        for _ in range(self.cores):
            self.processes.append(subprocess.Popen(
                ["/usr/bin/python3", "-c", "while True: pass"], stdin=subprocess.DEVNULL))
        return self

    def __exit__(self, *exc) -> None:
        for process in self.processes:
            process.kill()
            process.wait()
        self.processes.clear()

