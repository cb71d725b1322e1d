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


def tick_places(presses: list[int], interval_ms: float) -> tuple[list[float], list[int]]:
    """Each press's offset from the nearest place on a schedule of one tick an interval, and that
    place's number. A run with jitter has no press on the schedule to anchor it: the schedule is
    placed, in a few rounds from the first press, where the offsets' median is 0, which jitter
    spread evenly either side puts on the true one (give or take the delivery's steady delay).
    A tick the clicker skipped, having missed it while busy, leaves its place empty."""
    interval_ns = interval_ms * NS_PER_MS
    phase = float(presses[0])
    for _ in range(3):
        places = [round((t - phase) / interval_ns) for t in presses]
        phase += statistics.median(t - phase - k * interval_ns for t, k in zip(presses, places))
    places = [round((t - phase) / interval_ns) for t in presses]
    return [(t - phase - k * interval_ns) / NS_PER_MS for t, k in zip(presses, places)], places


def offset_histogram(offsets: list[float], jitter_ms: float, bins: int = 10) -> list[int]:
    """How many offsets fall below -jitter, in each of `bins` equal bins from -jitter to
    +jitter, and above +jitter."""
    counts = [0] * (bins + 2)
    width = 2 * jitter_ms / bins
    for offset in offsets:
        if offset < -jitter_ms:
            counts[0] += 1
        elif offset > jitter_ms:
            counts[-1] += 1
        else:
            counts[1 + min(bins - 1, int((offset + jitter_ms) / width))] += 1
    return counts


def jitter_figures(presses: list[int], interval_ms: float, jitter_ms: float) -> dict:
    """The spread of a jittered run's ticks about their places, the places left empty, and the
    drift: how far the schedule slipped from the first place to the last, the offsets'
    least-squares line across the run, on which the jitter averages out."""
    offsets, places = tick_places(presses, interval_ms)
    slope = statistics.linear_regression(places, offsets).slope
    return {
        "ticks": len(presses),
        "skipped": places[-1] - places[0] + 1 - len(set(places)),
        "offset_min_ms": min(offsets),
        "offset_p5_ms": percentile(offsets, 0.05),
        "offset_p95_ms": percentile(offsets, 0.95),
        "offset_max_ms": max(offsets),
        "offset_sd_ms": statistics.pstdev(offsets),
        "within_jitter_pct": 100 * sum(abs(o) <= jitter_ms for o in offsets) / len(offsets),
        "drift_ms": slope * (places[-1] - places[0]),
        "histogram": offset_histogram(offsets, jitter_ms),
    }


def multi_click_figures(presses: list[int], releases: list[int], clicks: int) -> dict:
    """The presses taken in order as ticks of `clicks` each: the spacing from press to press
    within a tick, the holds, and whether the ticks stand apart (every gap between two ticks
    wider than every spacing within one)."""
    whole = len(presses) // clicks * clicks
    ticks = [presses[i:i + clicks] for i in range(0, whole, clicks)]
    spacing = [gap for tick in ticks for gap in gaps_ms(tick)]
    between = [(later[0] - earlier[-1]) / NS_PER_MS for earlier, later in zip(ticks, ticks[1:])]
    holds = holds_ms(presses, releases)
    return {
        "ticks": len(ticks),
        "presses": len(presses),
        "spacing_min_ms": min(spacing),
        "spacing_median_ms": statistics.median(spacing),
        "spacing_p95_ms": percentile(spacing, 0.95),
        "spacing_max_ms": max(spacing),
        "hold_median_ms": statistics.median(holds) if holds else None,
        "ticks_apart": bool(between) and min(between) > max(spacing),
        "one_per_cycle": one_click_per_cycle(presses, releases),
    }
