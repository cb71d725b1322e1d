#!/usr/bin/python3
"""Click-timing benchmark: build/linux/quenvar against `xdotool click --repeat N --delay D 1`.

Starts its own Xvfb, rests the pointer on a probe window that absorbs the clicks, and measures
each left-button press and release as the X server delivers it (click-probe). Every scenario is
run three times, idle and with every core kept busy, and the tools take turns within a run. A
third tool, c-loop (bench/deadline_clicker.cpp, a plain loop on an absolute deadline), shows
the best this machine allows at the time. Before them, the click options on X11
(optionbench.py): the ticks' spread under --jitter and the schedule's drift, and the spacing
within double and triple clicks. Then the Wayland scenarios (waylandbench.py): Quenvar against a
deadline loop through the same path on headless sway, KWin and mutter.
Prints the table, and writes results.json, summary.csv, table.txt and deviation.png to a fresh
folder under build/bench-results/.

    /usr/bin/python3 bench/clickbench.py            # the full benchmark (about 20 minutes)
    /usr/bin/python3 bench/clickbench.py --quick    # a short smoke run
    /usr/bin/python3 bench/clickbench.py --soak     # adds the soaks (about 100 minutes)
    /usr/bin/python3 bench/clickbench.py --wayland-only --compositors kwin   # one Wayland path
    /usr/bin/python3 bench/clickbench.py --options-only  # jitter, double and triple clicks
    /usr/bin/python3 bench/clickbench.py --paired-only   # the program and a loop, together
"""

from __future__ import annotations

import argparse
import contextlib
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import IO

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "tools"))

import figures  # noqa: E402
import optionbench  # noqa: E402
import pairedbench  # noqa: E402
import report  # noqa: E402
import soak  # noqa: E402
import waylandbench  # noqa: E402
from sessionbus import start_bus  # noqa: E402
from subjects import (CpuHog, Quenvar, QuenvarError, deadline_click, loadavg,  # noqa: E402
                      xdotool_click)
from xsession import XSession, find_probe  # noqa: E402

HOLD_MS = 50
PROBE_WINDOW = (760, 560, 480, 400)
POINTER = (1000, 760)
DEFAULT_QUENVAR = REPO / "build" / "linux" / "quenvar"
TOOLS = ("quenvar", "xdotool", "c-loop")
# One click per hold for ten minutes, and an hour at a pace a user would choose.
# Quenvar's p95 deviation within this many times a bare deadline loop's, idle, median of the runs.
STEADINESS_GOAL = 1.2
X11_SOAKS = (soak.Soak("X11", 1, 10), soak.Soak("X11", 100, 60))


@dataclass(frozen=True)
class Scenario:
    name: str
    interval_ms: int
    clicks: int | None = None
    seconds: float | None = None

    @property
    def on_schedule(self) -> bool:
        """Whether the interval sets the period; below the hold, the hold does."""
        return self.interval_ms >= HOLD_MS

    @property
    def click_count(self) -> int:
        """The clicks a user would ask xdotool for."""
        return self.clicks or round(self.seconds * 1000 / self.interval_ms)

    @property
    def cycle_count(self) -> int:
        """The clicks a clicker that holds the button for each one makes in the time."""
        return self.clicks or round(self.seconds * 1000 / max(self.interval_ms, HOLD_MS))


FULL = [Scenario("100 ms x 200", 100, clicks=200), Scenario("1000 ms x 30", 1000, clicks=30),
        Scenario("20 ms for 5 s", 20, seconds=5)]
QUICK = [Scenario("100 ms x 20", 100, clicks=20), Scenario("1000 ms x 3", 1000, clicks=3),
         Scenario("20 ms for 1 s", 20, seconds=1)]


def source_version() -> str:
    """The commit measured, marked when the work tree differs from it."""
    def git(*args: str) -> str:
        return subprocess.run(["git", "-C", str(REPO), *args], capture_output=True,
                              text=True).stdout.strip()
    return git("rev-parse", "--short", "HEAD") + (" with uncommitted changes"
                                                   if git("status", "--porcelain") else "")


def built_loops() -> Path:
    """The deadline loops' folder in the build the click probe comes from."""
    return find_probe().parents[2] / "bench"


class Bench:
    def __init__(self, x: XSession, probe, quenvar: Path, log: IO):
        self.x = x
        self.probe = probe
        self.quenvar = quenvar
        self.log = log
        self.deadline_clicker = built_loops() / "deadline-clicker"
        self.launch_ms: dict[str, list[float]] = {"idle": [], "busy": []}

    def launch(self, load: str) -> Quenvar:
        app = Quenvar(self.x, self.probe, self.quenvar, self.log)
        if app.launch_to_mapped_ms is not None:
            self.launch_ms[load].append(app.launch_to_mapped_ms)
        return app

    def events(self, count: int | None) -> tuple[list[int], list[int]]:
        presses, releases = self.probe.times("press"), self.probe.times("release")
        return (presses[:count], releases[:count]) if count else (presses, releases)

    def run_quenvar(self, scenario: Scenario, load: str) -> tuple[list[int], list[int]]:
        app = self.launch(load)
        self.probe.clear()
        app.start(scenario.interval_ms)
        if scenario.clicks:
            expected = scenario.clicks * scenario.interval_ms / 1000
            if not self.probe.wait_for_count("release", scenario.clicks,
                                             timeout=expected * 2 + 10):
                raise QuenvarError(f"{scenario.name}: only {len(self.probe.times('press'))} "
                                   f"presses came")
        else:
            if not self.probe.wait_for_count("press", 1, timeout=scenario.interval_ms / 1e3 + 10):
                raise QuenvarError(f"{scenario.name}: no click came after F10")
            time.sleep(scenario.seconds)
        app.stop()
        time.sleep(0.2)  # a click under way when Esc came completes
        app.exit()
        return self.events(scenario.clicks)

    def run_tool(self, tool: str, scenario: Scenario) -> tuple[list[int], list[int]]:
        """Runs xdotool or c-loop for the scenario's clicks (quenvar is driven by keys)."""
        self.probe.clear()
        if tool == "xdotool":
            clicks = scenario.click_count
            xdotool_click(self.x, clicks, scenario.interval_ms)
        else:
            clicks = scenario.cycle_count
            deadline_click(self.x, self.deadline_clicker, clicks, scenario.interval_ms)
        if not self.probe.wait_for_count("release", clicks, timeout=5):
            raise RuntimeError(f"{scenario.name}: the probe missed some of {tool}'s clicks")
        return self.events(clicks)

    def resources(self, seconds: int) -> dict:
        app = self.launch("idle")
        time.sleep(1)  # start-up work is not idling
        before = app.cpu_seconds()
        time.sleep(seconds)
        stopped_ms = (app.cpu_seconds() - before) * 1000
        app.start(2000)
        before = app.cpu_seconds()
        time.sleep(seconds)
        running_ms = (app.cpu_seconds() - before) * 1000
        app.stop()
        peak = app.peak_rss_kib()
        app.exit()
        xdotool = xdotool_click(self.x, seconds * 1000 // 2000, 2000)
        return {"seconds": seconds,
                "quenvar": {"cpu_stopped_ms": stopped_ms, "cpu_running_ms": running_ms,
                            "peak_rss_mib": peak / 1024},
                "xdotool": {"cpu_running_ms": xdotool.cpu_seconds * 1000,
                            "peak_rss_mib": xdotool.peak_rss_kib / 1024}}

    def soak(self, plan: soak.Soak) -> dict:
        app = self.launch("idle")
        try:
            return soak.run(plan, app, self.probe, self.x.env["DBUS_SESSION_BUS_ADDRESS"])
        finally:
            if app.running():
                app.exit()


def relative(times: list[int]) -> list[int]:
    return [t - times[0] for t in times] if times else []


def measure(bench: Bench, scenarios: list[Scenario], loads: list[str], runs: int,
            tools: list[str], results: dict) -> None:
    for load in loads:
        results["loadavg"][load + " before"] = loadavg()
        with CpuHog() if load == "busy" else contextlib.nullcontext():
            if load == "busy":
                time.sleep(1)
            for run in range(runs):
                for scenario in scenarios:
                    for tool in tools:
                        print(f"  {load} run {run + 1}/{runs}: {scenario.name}, {tool}",
                              file=sys.stderr, flush=True)
                        presses, releases = (bench.run_quenvar(scenario, load)
                                             if tool == "quenvar"
                                             else bench.run_tool(tool, scenario))
                        results["measurements"].append({
                            "scenario": scenario.name, "interval_ms": scenario.interval_ms,
                            "on_schedule": scenario.on_schedule, "load": load, "tool": tool,
                            "run": run + 1,
                            "figures": figures.run_figures(presses, releases, scenario.interval_ms,
                                                           scenario.on_schedule),
                            "presses_ns": relative(presses),
                            "releases_ns": [t - presses[0] for t in releases] if presses else []})
        results["loadavg"][load + " after"] = loadavg()


def summaries(measurements: list[dict]) -> list[dict]:
    groups: dict[tuple, list[dict]] = {}
    for m in measurements:
        groups.setdefault((m["scenario"], m["load"], m["tool"]), []).append(m["figures"])
    return [{"scenario": s, "load": load, "tool": tool, "figures": figures.summarise(runs)}
            for (s, load, tool), runs in groups.items()]


def representative_panels(measurements: list[dict]) -> list[dict]:
    """Per scenario and load, each tool's run whose p95 deviation (or mean period) is the
    median of its runs."""
    panels: dict[tuple, dict] = {}
    for m in measurements:
        panel = panels.setdefault((m["scenario"], m["load"]), {
            "scenario": m["scenario"], "load": m["load"], "interval_ms": m["interval_ms"],
            "on_schedule": m["on_schedule"], "_runs": {}})
        panel["_runs"].setdefault(m["tool"], []).append(m)
    for panel in panels.values():
        key = "deviation_p95_ms" if panel["on_schedule"] else "mean_period_ms"
        for tool, runs in panel.pop("_runs").items():
            ordered = sorted(runs, key=lambda m: m["figures"][key] or 0)
            panel[tool] = ordered[len(ordered) // 2]["presses_ns"]
    # One row per scenario: idle on the left, busy on the right.
    order = list(dict.fromkeys(m["scenario"] for m in measurements))
    return sorted(panels.values(), key=lambda p: (order.index(p["scenario"]), p["load"] != "idle"))


def steadiness(measurements: list[dict]) -> list[str]:
    """Per scenario on schedule and load, quenvar's p95 deviation over c-loop's in each run (the
    two take turns within a run, so they meet the machine alike), and the median of those."""
    p95s: dict[tuple, dict[int, dict[str, float]]] = {}
    for m in measurements:
        if m["on_schedule"] and m["tool"] in ("quenvar", "c-loop"):
            p95s.setdefault((m["scenario"], m["load"]), {}).setdefault(m["run"], {})[m["tool"]] = \
                m["figures"]["deviation_p95_ms"]
    lines = []
    for (scenario, load), runs in p95s.items():
        ratios = [run["quenvar"] / run["c-loop"] for run in runs.values() if len(run) == 2]
        if not ratios:
            continue
        median = statistics.median(ratios)
        verdict = "" if load != "idle" else \
            ("  met (<= 1.2)" if median <= STEADINESS_GOAL else "  MISS (goal 1.2)")
        lines.append(f"  {scenario}, {load}: " + " ".join(f"{r:.2f}" for r in ratios) +
                     f"; median {median:.2f}{verdict}")
    return ["quenvar's p95 deviation over c-loop's, per run:"] + lines if lines else []


def goals(rows: list[dict], resources: dict | None) -> list[str]:
    """Quenvar's figures against the goals of the click-timing work, each with the same figure
    of the other clickers from the same run."""
    by_key = {(r["scenario"], r["load"], r["tool"]): r["figures"] for r in rows}
    lines = ["Goals (quenvar; the other clickers' figures from the same run for comparison)",
             f"{'':8}{'goal':<56}" + "".join(f"{tool:>10}" for tool in TOOLS)]

    def add(met: bool, label: str, cells: list[str]) -> None:
        lines.append(f"  {'met ' if met else 'MISS'}  {label:<56}" +
                     "".join(f"{cell:>10}" for cell in cells))

    def median_of(scenario: str, load: str, tool: str, name: str):
        figures_ = by_key.get((scenario, load, tool))
        return figures_[name][0] if figures_ and figures_[name] else None

    for (scenario, load, tool), f in by_key.items():
        if tool != "quenvar" or scenario in waylandbench.SCENARIOS:  # its goals are its own
            continue
        where = f"{scenario}, {load}: "

        def figure_goal(met_if, label: str, name: str) -> None:
            values = [median_of(scenario, load, t, name) for t in TOOLS]
            add(met_if(values[0], values[1]), where + label, [report.number(v) for v in values])

        if f["deviation_p95_ms"] is None:
            add(f["one_per_cycle"], where + "one press, one release per cycle",
                ["yes" if by_key.get((scenario, load, t), {}).get("one_per_cycle") else "-"
                 for t in TOOLS])
            continue
        if scenario.startswith("100 ms") and load == "idle":
            figure_goal(lambda q, _: abs(q) <= 1, "|drift| <= 1 ms", "drift_ms")
        if load == "idle":
            figure_goal(lambda q, _: q <= 0.2, "deviation median <= 0.2 ms", "deviation_median_ms")
            figure_goal(lambda q, _: q <= 0.5, "deviation p95 <= 0.5 ms", "deviation_p95_ms")
        else:
            figure_goal(lambda q, _: q <= 2, "deviation p95 <= 2 ms", "deviation_p95_ms")
        figure_goal(lambda q, _: abs(q - 50) <= 2, "mean hold 50 +- 2 ms", "mean_hold_ms")
        if by_key.get((scenario, load, "xdotool")):
            figure_goal(lambda q, x: q <= x, "p95 no worse than xdotool's", "deviation_p95_ms")
            figure_goal(lambda q, x: abs(q) <= abs(x), "|drift| no worse than xdotool's",
                        "drift_ms")
    if resources and "quenvar" in resources:
        cpu = resources["quenvar"]["cpu_stopped_ms"]
        add(cpu < 10, f"CPU while stopped {resources['seconds']} s (ms)", [report.number(cpu)])
    return lines


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="short scenarios, one run")
    parser.add_argument("--runs", type=int, help="runs per scenario (3; 1 with --quick)")
    parser.add_argument("--soak", action="store_true",
                        help="add the soaks: 1 ms for 10 minutes on every path, 100 ms for an "
                             "hour on X11")
    parser.add_argument("--soak-minutes", type=float,
                        help="the length of every soak instead (for a short check)")
    parser.add_argument("--soak-only", action="store_true", help="run the soaks alone")
    parser.add_argument("--intervals",
                        help="measure only the X11 scenarios of these intervals, comma-separated "
                             "ms (100,1000,20)")
    parser.add_argument("--loads", default="idle,busy",
                        help="under which loads to measure the X11 scenarios (idle,busy)")
    parser.add_argument("--tools", default=",".join(TOOLS),
                        help=f"which clickers to measure, comma-separated ({','.join(TOOLS)})")
    parser.add_argument("--options-only", action="store_true",
                        help="measure only the click options on X11: jitter and the spacing "
                             "within double and triple clicks")
    parser.add_argument("--paired-only", action="store_true",
                        help="measure only the program and a bare loop clicking in the same "
                             "seconds, on X11 and each compositor's path (5 runs; 1 with --quick)")
    parser.add_argument("--no-wayland", action="store_true",
                        help="leave out the Wayland scenarios")
    parser.add_argument("--wayland-only", action="store_true",
                        help="run the Wayland scenarios alone")
    parser.add_argument("--compositors", default=",".join(waylandbench.PATHS),
                        help="which compositors' Wayland paths to measure, comma-separated "
                             f"({','.join(waylandbench.PATHS)})")
    parser.add_argument("--quenvar", type=Path, default=DEFAULT_QUENVAR)
    parser.add_argument("--out", type=Path, default=REPO / "build" / "bench-results")
    args = parser.parse_args()

    scenarios = QUICK if args.quick else FULL
    if args.intervals:
        wanted = {int(ms) for ms in args.intervals.split(",")}
        scenarios = [s for s in scenarios if s.interval_ms in wanted]
    loads = args.loads.split(",")
    if unknown := set(loads) - {"idle", "busy"}:
        parser.error(f"unknown loads {sorted(unknown)}; choose from idle,busy")
    runs = args.runs or (1 if args.quick else 3)
    tools = args.tools.split(",")
    if unknown := set(tools) - set(TOOLS):
        parser.error(f"unknown tools {sorted(unknown)}; choose from {','.join(TOOLS)}")
    compositors = args.compositors.split(",")
    if unknown := set(compositors) - set(waylandbench.PATHS):
        parser.error(f"unknown compositors {sorted(unknown)}; choose from "
                     f"{','.join(waylandbench.PATHS)}")
    with_quenvar = "quenvar" in tools
    soaking = (args.soak or args.soak_only) and with_quenvar
    if not shutil.which("gnuplot"):
        print("clickbench: gnuplot is missing: run scripts/install-deps", file=sys.stderr)
        return 2
    if with_quenvar and not os.access(args.quenvar, os.X_OK):
        print(f"clickbench: {args.quenvar} is missing: build it (make linux) first",
              file=sys.stderr)
        return 2
    out = args.out / datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    out.mkdir(parents=True)

    results = {"started": datetime.datetime.now().isoformat(timespec="seconds"),
               "source": source_version(),
               "quenvar": str(args.quenvar) if with_quenvar else None,
               "cores": os.cpu_count(), "runs": runs, "quick": args.quick,
               "loadavg": {}, "measurements": [], "soaks": [], "soak_failures": {}}
    with XSession() as x, (out / "quenvar.log").open("w") as log:
        start_bus(x)  # as in a user's session, where the program offers its run on the bus
        x.xdotool("mousemove", *map(str, POINTER))
        with x.probe(windows=[PROBE_WINDOW], maps=True) as probe:
            bench = Bench(x, probe, args.quenvar, log)
            if with_quenvar and not args.soak_only and not args.wayland_only and \
                    not args.paired_only:
                results["loadavg"]["options before"] = loadavg()
                results["option_runs"] = optionbench.measure(x, probe, args.quenvar, log,
                                                             args.quick)
                results["loadavg"]["options after"] = loadavg()
            if not args.soak_only and not args.wayland_only and not args.options_only and \
                    not args.paired_only:
                measure(bench, scenarios, loads, runs, tools, results)
                if with_quenvar:
                    results["resources"] = bench.resources(2 if args.quick else 10)
                    for load, launches in bench.launch_ms.items():
                        if launches:
                            results["resources"]["quenvar"][f"launch_to_mapped_{load}_ms"] = \
                                statistics.median(launches)
            if soaking and not args.wayland_only:
                for plan in (plan.lasting(args.soak_minutes) for plan in X11_SOAKS):
                    with soak.recorded(plan, results):
                        results["soaks"].append(bench.soak(plan))
        if with_quenvar and not args.soak_only and not args.no_wayland and \
                not args.options_only and not args.paired_only:
            results["loadavg"]["wayland before"] = loadavg()
            waylandbench.measure(args.quenvar, built_loops(), compositors, runs,
                                 args.quick, log, results)
            results["loadavg"]["wayland after"] = loadavg()
        if with_quenvar and not args.soak_only and not args.options_only:
            paths = ([] if args.wayland_only else ["x11"]) + \
                ([] if args.no_wayland else compositors)
            results["loadavg"]["paired before"] = loadavg()
            pairedbench.measure(args.quenvar, built_loops(), paths,
                                args.runs or (1 if args.quick else 5), args.quick, log, results)
            results["loadavg"]["paired after"] = loadavg()
        if soaking and not args.no_wayland:
            waylandbench.soak(args.quenvar, built_loops(), compositors, args.soak_minutes, log,
                              results)

    text = []
    if results["measurements"]:
        rows = summaries(results["measurements"])
        results["summary"] = rows
        text += [report.timing_table(rows, runs), ""]
        if "resources" in results:
            text += [report.resources_table(results["resources"]), ""]
        if with_quenvar and not args.wayland_only:
            text += goals(rows, results.get("resources")) + [""]
            text += steadiness(results["measurements"]) + [""]
        if "wayland_latency_ms" in results:
            text += waylandbench.goals(rows, results["wayland_latency_ms"],
                                       results["wayland_failures"]) + [""]
        report.write_csv(out / "summary.csv", rows)
        plot = report.plot(out, representative_panels(results["measurements"]))
        text.append(f"Plot: {plot}")
    if "paired" in results:
        text += pairedbench.table(results["paired"], results["paired_failures"]) + [""]
    if "option_runs" in results:
        text += report.jitter_table(results["option_runs"]["jitter"]) + [""]
        text += report.multi_click_table(results["option_runs"]["multi_click"]) + [""]
    if soaking:
        text += soak.table(results["soaks"], results["soak_failures"]) + [""]
    if with_quenvar:
        text.append(f"Measured {results['quenvar']}, built from {results['source']}")
    text.append(f"Load average (1, 5, 15 min): {results['loadavg']}")
    text.append(f"Results: {out}")
    report.write_json(out / "results.json", results)
    (out / "table.txt").write_text("\n".join(text) + "\n")
    print("\n".join(text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
