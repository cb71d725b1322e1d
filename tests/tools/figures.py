"""The timing figures of one measured run, from the press and release times the probe saw."""

from __future__ import annotations

import math
import statistics

NS_PER_MS = 1_000_000

# The figures of a run, in table order, with their headings and units.
COLUMNS = [
    ("presses", "presses", ""),
    ("mean_period_ms", "period", "ms"),
    ("period_error_pct", "err", "%"),
    ("drift_ms", "drift", "ms"),
    ("deviation_median_ms", "dev med", "ms"),
    ("deviation_p95_ms", "dev p95", "ms"),
    ("deviation_p99_ms", "dev p99", "ms"),
    ("deviation_max_ms", "dev max", "ms"),
    ("mean_hold_ms", "hold", "ms"),
]


def percentile(values: list[float], fraction: float) -> float:
    """The value below which this fraction of values lie (linear interpolation)."""
    ordered = sorted(values)
    position = (len(ordered) - 1) * fraction
    low = math.floor(position)
    high = math.ceil(position)
    return ordered[low] + (ordered[high] - ordered[low]) * (position - low)


def signed_deviations_ms(presses: list[int], interval_ms: float) -> list[float]:
    """Each press's lateness against the ideal schedule anchored at the first press."""
    first = presses[0]
    return [(t - first - k * interval_ms * NS_PER_MS) / NS_PER_MS for k, t in enumerate(presses)]


def gaps_ms(presses: list[int]) -> list[float]:
    """The time from each press to the next."""
    return [(b - a) / NS_PER_MS for a, b in zip(presses, presses[1:])]


def holds_ms(presses: list[int], releases: list[int]) -> list[float]:
    """The time from each press to the release that follows it."""
    holds = []
    later = iter(sorted(releases))
    release = next(later, None)
    for press in presses:
        while release is not None and release < press:
            release = next(later, None)
        if release is None:
            break
        holds.append((release - press) / NS_PER_MS)
        release = next(later, None)
    return holds


def one_click_per_cycle(presses: list[int], releases: list[int]) -> bool:
    """True when presses and releases strictly alternate, starting with a press: no burst
    pressed the button again while it was down, and no release went missing."""
    events = sorted([(t, 0) for t in presses] + [(t, 1) for t in releases])
    return len(presses) == len(releases) and all(kind == k % 2
                                                 for k, (_, kind) in enumerate(events))


def run_figures(presses: list[int], releases: list[int], interval_ms: float,
                on_schedule: bool = True) -> dict[str, float | int | bool | None]:
    """The figures of one run. With on_schedule False (an interval shorter than the hold, where
    the period is set by the hold) drift and deviation are left out as meaningless."""
    figures: dict[str, float | int | bool | None] = {name: None for name, _, _ in COLUMNS}
    figures["presses"] = len(presses)
    figures["one_per_cycle"] = one_click_per_cycle(presses, releases)
    holds = holds_ms(presses, releases)
    if holds:
        figures["mean_hold_ms"] = statistics.fmean(holds)
    if len(presses) < 2:
        return figures
    figures["min_gap_ms"] = min(gaps_ms(presses))
    mean_period = (presses[-1] - presses[0]) / (len(presses) - 1) / NS_PER_MS
    figures["mean_period_ms"] = mean_period
    figures["period_error_pct"] = (mean_period - interval_ms) / interval_ms * 100
    if on_schedule:
        deviations = [abs(d) for d in signed_deviations_ms(presses, interval_ms)[1:]]
        figures["drift_ms"] = signed_deviations_ms(presses, interval_ms)[-1]
        figures["deviation_median_ms"] = statistics.median(deviations)
        figures["deviation_p95_ms"] = percentile(deviations, 0.95)
        figures["deviation_p99_ms"] = percentile(deviations, 0.99)
        figures["deviation_max_ms"] = max(deviations)
    return figures


def summarise(runs: list[dict]) -> dict[str, tuple[float, float] | None]:
    """Per figure, the median over runs and the spread (largest minus smallest)."""
    summary = {}
    for name, _, _ in COLUMNS + [("min_gap_ms", "", "")]:
        values = [run[name] for run in runs if run.get(name) is not None]
        summary[name] = (statistics.median(values), max(values) - min(values)) if values else None
    summary["one_per_cycle"] = all(run["one_per_cycle"] for run in runs)
    return summary
