"""The Wayland scenario of the click-timing benchmark: on a private headless sway, idle, Quenvar
clicking through the wlroots virtual pointer against wl-loop (tests/tools/wayland-deadline-
clicker, a bare deadline loop through the same protocol), with the press times as the tests'
own Wayland window (wayland-click-probe) receives them. The loop also says when it sent each
press, which gives the protocol's press-to-receipt latency.
"""

from __future__ import annotations

import statistics
import sys
import time
from pathlib import Path
from typing import IO

import figures
import report
from subjects import QuenvarError, WaylandQuenvar
from swaysession import SwaySession

PROBE_WINDOW = (600, 450, 400, 300)  # clear of the program's window in the middle
SCENARIO = "sway 100 x 200"
QUICK_SCENARIO = "sway 100 x 20"
SCENARIOS = (SCENARIO, QUICK_SCENARIO)
INTERVAL_MS = 100
TOOLS = ("quenvar", "wl-loop")


def _wait_for_releases(probe, count: int, what: str) -> None:
    if not probe.wait_for_count("release", count, timeout=count * INTERVAL_MS / 1000 * 2 + 10):
        raise QuenvarError(f"{SCENARIO}: only {len(probe.times('press'))} presses came from "
                           f"{what}")


def _run_quenvar(wl: SwaySession, probe, quenvar: Path, clicks: int, log: IO):
    app = WaylandQuenvar(wl, quenvar, log)
    probe.clear()
    app.start(INTERVAL_MS)
    _wait_for_releases(probe, clicks, "quenvar")
    app.stop()
    time.sleep(0.2)  # a click under way when Esc came completes
    app.exit()
    return probe.times("press")[:clicks], probe.times("release")[:clicks]


def _run_loop(wl: SwaySession, probe, clicker: Path, clicks: int):
    probe.clear()
    done = wl.run([str(clicker), str(INTERVAL_MS), str(clicks)],
                  timeout=clicks * INTERVAL_MS / 1000 + 30)
    _wait_for_releases(probe, clicks, "wl-loop")
    sent = [int(line.split()[2]) for line in done.stdout.splitlines()
            if line.startswith("sent press ")]
    presses = probe.times("press")[:clicks]
    latencies = [(received - left) / figures.NS_PER_MS for left, received in zip(sent, presses)]
    return presses, probe.times("release")[:clicks], latencies


def measure(quenvar: Path, clicker: Path, runs: int, quick: bool, log: IO,
            results: dict) -> None:
    """Adds the scenario's measurements to results["measurements"], and the loop's
    press-to-receipt latency to results["wayland_latency_ms"]."""
    scenario = QUICK_SCENARIO if quick else SCENARIO
    clicks = 20 if quick else 200
    latencies: list[float] = []
    with SwaySession() as wl:
        with wl.probe(window=PROBE_WINDOW) as probe:
            x, y, width, height = PROBE_WINDOW
            # The probe learns of the pointer once a pointer device exists: each clicker's own.
            wl.point_at(x + width // 2, y + height // 2)
            for run in range(runs):
                for tool in TOOLS:
                    print(f"  idle run {run + 1}/{runs}: {scenario}, {tool}", file=sys.stderr,
                          flush=True)
                    if tool == "quenvar":
                        presses, releases = _run_quenvar(wl, probe, quenvar, clicks, log)
                    else:
                        presses, releases, latency = _run_loop(wl, probe, clicker, clicks)
                        latencies += latency
                    results["measurements"].append({
                        "scenario": scenario, "interval_ms": INTERVAL_MS, "on_schedule": True,
                        "load": "idle", "tool": tool, "run": run + 1,
                        "figures": figures.run_figures(presses, releases, INTERVAL_MS),
                        "presses_ns": [t - presses[0] for t in presses],
                        "releases_ns": [t - presses[0] for t in releases]})
    results["wayland_latency_ms"] = {
        "presses": len(latencies), "median": statistics.median(latencies),
        "p95": figures.percentile(latencies, 0.95), "max": max(latencies)}


def goals(rows: list[dict], latency: dict) -> list[str]:
    """Quenvar's figures on sway against the goals, beside the bare loop's from the same run:
    drift within 1 ms, and a p95 deviation within 0.5 ms or within 1.5 x the loop's."""
    by_tool = {r["tool"]: r["figures"] for r in rows if r["scenario"] in SCENARIOS}
    if "quenvar" not in by_tool or "wl-loop" not in by_tool:
        return []

    def median(tool: str, name: str) -> float:
        return by_tool[tool][name][0]

    lines = ["Goals on Wayland (sway, idle; median of the runs)",
             f"{'':8}{'figure':<36}{'quenvar':>10}{'wl-loop':>10}"]
    for name, label in (("drift_ms", "drift (ms)"), ("deviation_median_ms", "deviation p50 (ms)"),
                        ("deviation_p95_ms", "deviation p95 (ms)"),
                        ("deviation_p99_ms", "deviation p99 (ms)"),
                        ("deviation_max_ms", "deviation max (ms)"),
                        ("mean_hold_ms", "mean hold (ms)")):
        lines.append(f"{'':8}{label:<36}{report.number(median('quenvar', name)):>10}"
                     f"{report.number(median('wl-loop', name)):>10}")
    drift = median("quenvar", "drift_ms")
    p95, loop_p95 = median("quenvar", "deviation_p95_ms"), median("wl-loop", "deviation_p95_ms")
    verdicts = [(abs(drift) <= 1, "|drift| <= 1 ms"),
                (p95 <= 0.5 or p95 <= 1.5 * loop_p95,
                 "deviation p95 <= 0.5 ms, or <= 1.5 x wl-loop's")]
    lines += [f"  {'met ' if met else 'MISS'}  {label}" for met, label in verdicts]
    lines.append(f"Press-to-receipt through the virtual pointer (wl-loop, {latency['presses']} "
                 f"presses): median {latency['median']:.3f} ms, p95 {latency['p95']:.3f} ms, "
                 f"max {latency['max']:.3f} ms")
    return lines
