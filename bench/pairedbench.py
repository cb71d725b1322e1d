"""The program and a bare deadline loop clicking in the same seconds, on each path: the program
on the left button, the loop (bench/deadline_loop.h, through the same path) on the right, half an
interval out of phase, the probe telling the buttons apart. Taking turns, the two met the machine
at different moments, and on a shared machine a delay that comes and goes for whole runs
scattered their ratio; run together, both meet the same moments.

    X11     XTest                         deadline-clicker; the probe reads XInput 2.2 raw events,
                                          so a press during another's hold is seen
    sway    the wlroots virtual pointer   wayland-deadline-clicker
    KWin    KDE's fake input              as in waylandbench
    mutter  the portal's RemoteDesktop    portal-deadline-clicker, a session of its own
"""

from __future__ import annotations

import contextlib
import statistics
import sys
from pathlib import Path
from typing import IO, Iterator

import figures
import waylandbench
from session import Probe
from sessionbus import start_bus
from subjects import Quenvar, QuenvarError
from xsession import XSession

INTERVAL_MS = waylandbench.INTERVAL_MS
FULL_CLICKS, QUICK_CLICKS = 200, 30
# The loop's first click comes this long after the program's first press is seen, plus half an
# interval: time for the loop to start and its device to reach the windows.
LEAD_MS = 1000
RIGHT_BUTTON = 3  # as the probes number it
# The loop's first clicks are left out: a fresh process's first requests are slow, and each
# deviation is measured from the first press kept.
WARM_UP = 5
# The program's p95 deviation within this many times the loop's, median of the runs; drift in ms.
RATIO_GOAL, DRIFT_GOAL_MS = 1.2, 1.0


class X11(waylandbench.ClickPath):
    compositor = "X11"
    path = "XTest"
    loop = "deadline-clicker"
    probe_window = (760, 560, 480, 400)

    @contextlib.contextmanager
    def session(self) -> Iterator[XSession]:
        with XSession() as x:
            start_bus(x)  # as in a user's session
            yield x

    @contextlib.contextmanager
    def open_probe(self, x: XSession) -> Iterator[Probe]:
        with x.probe(windows=[self.probe_window], maps=True) as probe:
            self.probe = probe  # which times the program's launch by its window's mapping
            yield probe

    def rest_pointer(self, x: XSession, probe: Probe) -> None:
        left, top, width, height = self.probe_window
        x.xdotool("mousemove", str(left + width // 2), str(top + height // 2))

    def start_quenvar(self, x: XSession) -> Quenvar:
        return Quenvar(x, self.probe, self.quenvar, self.log)


PATHS = {path.compositor.lower(): path for path in (X11, *waylandbench.PATHS.values())}


def _paired_run(path: waylandbench.ClickPath, session, probe: Probe, clicks: int) -> dict:
    """One run: the loop readied, the program started, the loop set half an interval out of the
    program's phase; both figures over the loop's span after its warm-up."""
    made = WARM_UP + clicks
    go = path.prepare_loop(session, probe, ["--button", "right", str(INTERVAL_MS), str(made)])
    app = path.start_quenvar(session)
    path.rest_pointer(session, probe)
    probe.clear()
    app.start(INTERVAL_MS)
    if not probe.wait_for_count("press", 1, timeout=10):
        raise QuenvarError(f"{path.compositor}: no click came after F10")
    first = probe.times("press")[0]
    loop = go(first + (LEAD_MS + INTERVAL_MS // 2) * figures.NS_PER_MS)
    path.finish_loop(loop, made)
    if not probe.wait_for_count("release", made, timeout=10, button=RIGHT_BUTTON):
        raise QuenvarError(f"{path.compositor}: only {len(probe.times('press', RIGHT_BUTTON))} "
                           f"of the loop's {made} presses came")
    path.end_quenvar(app)
    loop_presses = probe.times("press", RIGHT_BUTTON)[WARM_UP:made]
    loop_releases = probe.times("release", RIGHT_BUTTON)[WARM_UP:made]
    # The program's presses over the same span: from the one just before the loop's first.
    since = loop_presses[0] - INTERVAL_MS * figures.NS_PER_MS
    presses = [t for t in probe.times("press") if t > since][:clicks]
    releases = [t for t in probe.times("release") if t > presses[0]][:clicks]
    if len(presses) < clicks:
        raise QuenvarError(f"{path.compositor}: the program made {len(presses)} presses while "
                           f"the loop made {clicks}")
    return {"quenvar": figures.run_figures(presses, releases, INTERVAL_MS),
            "loop": figures.run_figures(loop_presses, loop_releases, INTERVAL_MS)}


def measure(quenvar: Path, loops: Path, paths: list[str], runs: int, quick: bool, log: IO,
            results: dict) -> None:
    """Adds each path's paired runs to results["paired"][path]; a path whose runs fail is named
    with the failure in results["paired_failures"]."""
    clicks = QUICK_CLICKS if quick else FULL_CLICKS
    results.setdefault("paired", {})
    results.setdefault("paired_failures", {})

    def measure_one(path: waylandbench.ClickPath) -> None:
        with path.session() as session, path.open_probe(session) as probe:
            measured = []
            for run in range(runs):
                print(f"  paired run {run + 1}/{runs}: {path.compositor} {INTERVAL_MS} x "
                      f"{clicks}", file=sys.stderr, flush=True)
                measured.append(_paired_run(path, session, probe, clicks))
        results["paired"][path.compositor] = {"path": path.path, "clicks": clicks,
                                              "runs": measured}

    waylandbench.measure_each([PATHS[name](quenvar, loops, log) for name in paths],
                              results["paired_failures"], measure_one)


def table(paired: dict, failures: dict) -> list[str]:
    """Per path: each run's p95 deviation of the program and the loop and their ratio, then the
    medians against the goals (ratio <= 1.2, |drift| <= 1 ms)."""
    lines = [f"The program and the loop in the same seconds ({INTERVAL_MS} ms; the loop on the "
             "right button half an interval out of phase; p95 deviation, ms)"]
    for compositor, measured in paired.items():
        runs = measured["runs"]
        ratios = [run["quenvar"]["deviation_p95_ms"] / run["loop"]["deviation_p95_ms"]
                  for run in runs]
        drifts = [run["quenvar"]["drift_ms"] for run in runs]
        lines.append(f"  {compositor} ({measured['path']}, {measured['clicks']} clicks a run)")
        for tool in ("quenvar", "loop"):
            lines.append(f"    {tool:<8} p95 " + " ".join(
                f"{run[tool]['deviation_p95_ms']:.3f}" for run in runs) +
                f"   drift " + " ".join(f"{run[tool]['drift_ms']:.3f}" for run in runs))
        ratio, drift = statistics.median(ratios), statistics.median(drifts)
        lines.append("    ratio    " + " ".join(f"{r:.2f}" for r in ratios) +
                     f"; median {ratio:.2f} " +
                     ("met" if ratio <= RATIO_GOAL else "MISS") + f" (<= {RATIO_GOAL}), drift "
                     f"median {drift:.3f} ms " + ("met" if abs(drift) <= DRIFT_GOAL_MS else "MISS"))
    lines += [f"  FAIL  {compositor}: {failure}" for compositor, failure in failures.items()]
    return lines
