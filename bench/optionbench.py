"""The click options on X11, measured: how --jitter spreads the ticks about their places and
whether the schedule drifts under it, and the spacing of the presses within a double and a triple
click. Each run is one launch of the program with its options on the command line, started with
F10 and ending by itself after --count ticks, its presses seen by the benchmark's probe."""

from __future__ import annotations

import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import IO

import figures
from session import Probe
from subjects import Quenvar, QuenvarError
from xsession import XSession


@dataclass(frozen=True)
class JitterRun:
    interval_ms: int
    jitter_ms: int
    ticks: int
    # Short enough that a tick moved late is released before the next one moved early.
    hold_ms: int

    @property
    def name(self) -> str:
        return f"{self.interval_ms} ms ±{self.jitter_ms} x {self.ticks}"

    @property
    def clicks(self) -> int:
        return 1

    @property
    def options(self) -> list[str]:
        return ["--jitter", str(self.jitter_ms), "--hold", str(self.hold_ms),
                "--count", str(self.ticks)]


@dataclass(frozen=True)
class MultiClickRun:
    clicks: int
    interval_ms: int
    ticks: int

    @property
    def name(self) -> str:
        return f"{'double' if self.clicks == 2 else 'triple'}, {self.interval_ms} ms x {self.ticks}"

    @property
    def options(self) -> list[str]:
        return ["--clicks", str(self.clicks), "--count", str(self.ticks)]


# Jitter below a quarter of the interval: two ticks moved apart stay less than half an interval
# from their places, so each press is told its place (figures.tick_places).
JITTER_RUNS = (JitterRun(20, 4, 1000, 2), JitterRun(100, 20, 300, 10))
# A triple click takes about 250 ms: the interval leaves the ticks well apart.
MULTI_CLICK_RUNS = (MultiClickRun(2, 500, 60), MultiClickRun(3, 500, 60))
QUICK_JITTER_RUNS = (JitterRun(20, 4, 200, 2), JitterRun(100, 20, 60, 10))
QUICK_MULTI_CLICK_RUNS = (MultiClickRun(2, 500, 10), MultiClickRun(3, 500, 10))


def counted_run(x: XSession, probe: Probe, quenvar: Path, log: IO,
                run: JitterRun | MultiClickRun) -> tuple[list[int], list[int]]:
    """One launch with the run's options: the presses and releases the probe saw from F10 until
    two intervals after the last click the count allows."""
    app = Quenvar(x, probe, quenvar, log, options=run.options)
    try:
        probe.clear()
        app.start(run.interval_ms)
        expected = run.ticks * run.clicks
        if not probe.wait_for_count("release", expected,
                                    timeout=run.ticks * run.interval_ms / 1000 * 2 + 10):
            raise QuenvarError(f"{run.name}: only {len(probe.times('release'))} of {expected} "
                               "clicks came")
        time.sleep(2 * run.interval_ms / 1000)  # a click beyond the count would show
        return probe.times("press"), probe.times("release")
    finally:
        app.exit()


def measure(x: XSession, probe: Probe, quenvar: Path, log: IO, quick: bool) -> dict:
    """Every jitter and multi-click run once: their figures, and the press times from the first
    press."""
    results: dict[str, list[dict]] = {"jitter": [], "multi_click": []}
    for run in QUICK_JITTER_RUNS if quick else JITTER_RUNS:
        print(f"  jitter: {run.name}", file=sys.stderr, flush=True)
        presses, releases = counted_run(x, probe, quenvar, log, run)
        results["jitter"].append({
            "name": run.name, "interval_ms": run.interval_ms, "jitter_ms": run.jitter_ms,
            "hold_ms": run.hold_ms,
            "figures": figures.jitter_figures(presses, run.interval_ms, run.jitter_ms),
            "presses_ns": [t - presses[0] for t in presses]})
    for run in QUICK_MULTI_CLICK_RUNS if quick else MULTI_CLICK_RUNS:
        print(f"  multi-click: {run.name}", file=sys.stderr, flush=True)
        presses, releases = counted_run(x, probe, quenvar, log, run)
        results["multi_click"].append({
            "name": run.name, "clicks": run.clicks, "interval_ms": run.interval_ms,
            "figures": figures.multi_click_figures(presses, releases, run.clicks),
            "presses_ns": [t - presses[0] for t in presses]})
    return results
