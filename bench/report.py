"""The benchmark's table, its machine-readable copies and its plot."""

from __future__ import annotations

import csv
import json
import subprocess
from pathlib import Path

from figures import COLUMNS, signed_deviations_ms

TOOLS = ("quenvar", "xdotool", "c-loop", "wl-loop")


def number(value: float | int | None) -> str:
    if value is None:
        return "-"
    if isinstance(value, int):
        return str(value)
    return f"{value:.3f}" if abs(value) < 100 else f"{value:.1f}"


def timing_table(summaries: list[dict], runs: int) -> str:
    """One row per scenario, load and tool with the median of each figure over the runs, and
    a row under it with the spread (largest minus smallest)."""
    head = f"{'scenario':<17}{'load':<6}{'tool':<9}" + "".join(
        f"{heading:>10}" for _, heading, _ in COLUMNS) + "  1/cycle"
    units = " " * 32 + "".join(f"{unit:>10}" for _, _, unit in COLUMNS)
    lines = [f"Click timing: median of {runs} run(s); the line under each is the spread "
             "(largest - smallest). Deviation is |press - ideal| with the ideal schedule anchored "
             "at the first press.", head, units]
    for row in summaries:
        figures = row["figures"]
        medians = "".join(f"{number(_median(figures[name])):>10}" for name, _, _ in COLUMNS)
        spreads = "".join(f"{number(_spread(figures[name])):>10}" for name, _, _ in COLUMNS)
        cycle = "yes" if figures["one_per_cycle"] else "NO"
        lines.append(f"{row['scenario']:<17}{row['load']:<6}{row['tool']:<9}{medians}  {cycle}")
        lines.append(f"{'':<23}{'spread':<9}{spreads}")
    lines.append("")
    lines.append("quenvar / xdotool, same run (smaller is better):")
    for scenario, load, ratios in ratio_rows(summaries):
        lines.append(f"  {scenario:<17}{load:<6}p95 deviation {ratios['p95']}, |drift| "
                     f"{ratios['drift']}")
    return "\n".join(lines)


def _median(cell):
    return None if cell is None else cell[0]


def _spread(cell):
    return None if cell is None else cell[1]


def ratio_rows(summaries: list[dict]):
    """Per scenario and load, quenvar's p95 deviation and |drift| over xdotool's."""
    by_key = {(r["scenario"], r["load"], r["tool"]): r["figures"] for r in summaries}
    for scenario, load in dict.fromkeys((r["scenario"], r["load"]) for r in summaries):
        ours = by_key.get((scenario, load, "quenvar"))
        theirs = by_key.get((scenario, load, "xdotool"))
        if not ours or not theirs or ours["deviation_p95_ms"] is None:
            continue
        yield scenario, load, {
            "p95": _ratio(ours["deviation_p95_ms"][0], theirs["deviation_p95_ms"][0]),
            "drift": _ratio(abs(ours["drift_ms"][0]), abs(theirs["drift_ms"][0])),
        }


def _ratio(ours: float, theirs: float) -> str:
    return f"{ours / theirs:.4f}" if theirs else "-"


def resources_table(resources: dict) -> str:
    q = resources.get("quenvar", {})
    x = resources.get("xdotool", {})
    seconds = resources["seconds"]
    rows = [
        (f"CPU while stopped, {seconds} s (ms)", q.get("cpu_stopped_ms"), None),
        (f"CPU running at 2000 ms, {seconds} s (ms)", q.get("cpu_running_ms"),
         x.get("cpu_running_ms")),
        ("peak RSS (MiB)", q.get("peak_rss_mib"), x.get("peak_rss_mib")),
        ("launch to window mapped, idle (ms)", q.get("launch_to_mapped_idle_ms"), None),
        ("launch to window mapped, busy (ms)", q.get("launch_to_mapped_busy_ms"), None),
    ]
    lines = ["Resources", f"{'':<42}{'quenvar':>10}{'xdotool':>10}"]
    lines += [f"{label:<42}{number(ours):>10}{number(theirs):>10}" for label, ours, theirs in rows]
    return "\n".join(lines)


def jitter_table(runs: list[dict]) -> list[str]:
    """Per jitter run, the ticks' offsets from their places, the drift, and whether both stay
    within the jitter; under each, how the offsets spread from -J to +J."""
    lines = ["Jitter (X11): each tick's offset from its place, the schedule placed at the "
             "offsets' median; drift is how far the schedule slipped over the run (the offsets' "
             "least-squares line, first tick to last)",
             f"{'run':<22}{'ticks':>6}{'skipped':>8}" + "".join(f"{h:>9}" for h in (
                 "min", "p5", "p95", "max", "sd", "in +-J", "drift")) + "  goal",
             " " * 36 + "".join(f"{u:>9}" for u in ("ms", "ms", "ms", "ms", "ms", "%", "ms"))]
    for run in runs:
        f = run["figures"]
        cells = [f["offset_min_ms"], f["offset_p5_ms"], f["offset_p95_ms"], f["offset_max_ms"],
                 f["offset_sd_ms"], f["within_jitter_pct"], f["drift_ms"]]
        met = abs(f["drift_ms"]) <= run["jitter_ms"]
        lines.append(f"{run['name']:<22}{f['ticks']:>6}{f['skipped']:>8}" +
                     "".join(f"{number(c):>9}" for c in cells) +
                     f"  {'met' if met else 'MISS'} (|drift| <= {run['jitter_ms']} ms)")
        counts = f["histogram"]
        lines.append(f"{'':<28}offsets from -J to +J in tenths: {' '.join(map(str, counts[1:-1]))}"
                     f"; below -J {counts[0]}, above +J {counts[-1]}")
    return lines


def multi_click_table(runs: list[dict]) -> list[str]:
    """Per multi-click run, the spacing from press to press within a tick."""
    lines = ["Multi-click spacing (X11): press to press within each tick",
             f"{'run':<22}{'ticks':>6}" + "".join(f"{h:>9}" for h in (
                 "min", "median", "p95", "max", "hold")) + "  apart  1/cycle",
             " " * 28 + "".join(f"{u:>9}" for u in ("ms",) * 5)]
    for run in runs:
        f = run["figures"]
        cells = [f["spacing_min_ms"], f["spacing_median_ms"], f["spacing_p95_ms"],
                 f["spacing_max_ms"], f["hold_median_ms"]]
        lines.append(f"{run['name']:<22}{f['ticks']:>6}" +
                     "".join(f"{number(c):>9}" for c in cells) +
                     f"  {'yes' if f['ticks_apart'] else 'NO':<5}  "
                     f"{'yes' if f['one_per_cycle'] else 'NO'}")
    return lines


def write_json(path: Path, data: dict) -> None:
    path.write_text(json.dumps(data, indent=1))


def write_csv(path: Path, summaries: list[dict]) -> None:
    with path.open("w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["scenario", "load", "tool", "one_per_cycle"] + [
            f"{name}_{part}" for name, _, _ in COLUMNS for part in ("median", "spread")])
        for row in summaries:
            figures = row["figures"]
            cells = []
            for name, _, _ in COLUMNS:
                cells += list(figures[name]) if figures[name] else ["", ""]
            writer.writerow([row["scenario"], row["load"], row["tool"],
                             figures["one_per_cycle"]] + cells)


def plot(directory: Path, panels: list[dict]) -> Path:
    """Draws one panel per scenario and load with a line per tool: the deviation from the ideal
    schedule (log scale) where the interval sets the period, else the gap between presses.
    Each panel dict holds scenario, load, interval_ms, on_schedule and, per tool, press times."""
    data_dir = directory / "plot-data"
    data_dir.mkdir(exist_ok=True)
    commands = ["set terminal pngcairo size 1400,1200 font 'DejaVu Sans,10'",
                f"set output '{directory / 'deviation.png'}'",
                f"set multiplot layout {(len(panels) + 1) // 2},2 title "
                "'Press timing as the probe window received it: quenvar, xdotool and a plain "
                "deadline loop on X11 (c-loop) and on each Wayland path (wl-loop)'",
                "set grid", "set key box opaque", "set xlabel 'press'"]
    for index, panel in enumerate(panels):
        plots = []
        for tool in TOOLS:
            presses = panel.get(tool)
            if not presses or len(presses) < 2:
                continue
            data = data_dir / f"panel{index}-{tool}.dat"
            if panel["on_schedule"]:
                values = [max(abs(d), 1e-3) for d in
                          signed_deviations_ms(presses, panel["interval_ms"])[1:]]
            else:
                values = [(b - a) / 1e6 for a, b in zip(presses, presses[1:])]
            data.write_text("".join(f"{k + 1} {v:.6f}\n" for k, v in enumerate(values)))
            plots.append(f"'{data}' using 1:2 with linespoints pt 7 ps 0.4 title '{tool}'")
        if not plots:
            continue
        if panel["on_schedule"]:
            commands += ["set logscale y", "set format y '%g'", "set key top left",
                         "set ylabel '|deviation from schedule| (ms, log)'"]
        else:
            # The hold-paced clickers sit near 50 ms, xdotool near its interval.
            commands += ["unset logscale y", "set key center right",
                         "set ylabel 'gap between presses (ms)'"]
        commands.append(f"set title '{panel['scenario']}, {panel['load']}'")
        commands.append("plot " + ", ".join(plots))
    commands.append("unset multiplot")
    result = subprocess.run(["gnuplot"], input="\n".join(commands), text=True,
                            capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"gnuplot failed: {result.stderr.strip()}")
    return directory / "deviation.png"
