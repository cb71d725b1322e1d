"""The soak: one long run on one path, as a user leaves the program clicking. The clicks the window
counted (read back on the session bus) are set against the presses and releases the probe saw, and
the program's memory and CPU time are sampled throughout.

A soak is a fault, not a figure, when a counted click did not arrive, a press was not paired with
its release, the memory grew after the first minute, or the stop command was not answered.
"""

from __future__ import annotations

import contextlib
import statistics
import sys
import time
from dataclasses import dataclass, replace

import figures
import report
from session import Probe, SessionError
from sessionbus import Bus
from subjects import QuenvarError, loadavg

SAMPLE_EVERY_S = 5.0
SETTLED_AFTER_S = 60.0   # start-up allocations and the first caches are done by then
GROWTH_ALLOWED_KIB = 1024
STOP_ANSWERED_MS = 200   # a press later than this after the stop command was not stopped


@dataclass(frozen=True)
class Soak:
    path: str
    interval_ms: int
    minutes: float

    def lasting(self, minutes: float | None) -> Soak:
        """This soak, of the given minutes where they are set (a short check of the harness)."""
        return replace(self, minutes=minutes) if minutes else self

    def name(self) -> str:
        return f"{self.path} {self.interval_ms} ms for {self.minutes:g} min"


@contextlib.contextmanager
def recorded(plan: Soak, results: dict):
    """Notes the load average around the with block's soak; a soak that fails is kept under its
    name in results["soak_failures"], and the next one still runs."""
    results["loadavg"][f"{plan.name()} before"] = loadavg()
    try:
        yield
    # What the sessions raise when a program or tool fails, or a wait for one times out.
    except (QuenvarError, SessionError, AssertionError) as failure:
        print(f"  soak {plan.name()} failed: {failure}", file=sys.stderr, flush=True)
        results["soak_failures"][plan.name()] = str(failure)
    results["loadavg"][f"{plan.name()} after"] = loadavg()


def run(plan: Soak, app, probe: Probe, bus_address: str) -> dict:
    """Starts a run of app (a subjects launch whose window has the keyboard) at the plan's interval,
    lets it click for the plan's minutes, stops it with the session bus's stop command and returns
    the figures."""
    print(f"  soak: {plan.name()}", file=sys.stderr, flush=True)
    bus = Bus(bus_address)
    try:
        copies = bus.copies()
        if len(copies) != 1:
            raise QuenvarError(f"soak: {len(copies)} copies of the program on the bus, not one")
        probe.clear()
        app.start(plan.interval_ms)
        started = time.monotonic()
        cpu_at_start = app.cpu_seconds()
        samples = []  # seconds since the start, VmRSS, VmHWM (KiB)
        while (elapsed := time.monotonic() - started) < plan.minutes * 60:
            time.sleep(min(SAMPLE_EVERY_S, plan.minutes * 60 - elapsed))
            if not app.running():
                raise QuenvarError(f"soak: the program ended {elapsed:.0f} s into the run:\n"
                                   f"{app.stderr()[-2000:]}")
            samples.append((round(time.monotonic() - started, 1), app.rss_kib(),
                            app.peak_rss_kib()))
        cpu_share = (app.cpu_seconds() - cpu_at_start) / (time.monotonic() - started)
        stop_sent = time.monotonic_ns()
        bus.action(copies[0], "stop")
        time.sleep(1.0)  # a click under way when the command came completes
        state = bus.state(copies[0])
    finally:
        bus.close()
    presses, releases = probe.times("press"), probe.times("release")
    holds = figures.holds_ms(presses, releases)
    settled = [s for s in samples if s[0] >= SETTLED_AFTER_S] or samples
    return {
        "path": plan.path, "interval_ms": plan.interval_ms, "minutes": plan.minutes,
        "counted": state["Count"], "still_active": state["Active"],
        "presses": len(presses), "releases": len(releases),
        "one_per_cycle": figures.one_click_per_cycle(presses, releases),
        "hold_min_ms": min(holds) if holds else None,
        "hold_median_ms": statistics.median(holds) if holds else None,
        "hold_max_ms": max(holds) if holds else None,
        "cpu_share": cpu_share,
        "rss_settled_kib": settled[0][1], "rss_end_kib": samples[-1][1],
        "rss_max_after_settled_kib": max(s[1] for s in settled),
        "peak_rss_growth_after_settled_kib": samples[-1][2] - settled[0][2],
        "presses_after_stop": sum(t > stop_sent + STOP_ANSWERED_MS * figures.NS_PER_MS
                                  for t in presses),
        "rss_samples": samples,
    }


def faults(soak: dict) -> list[str]:
    """What went wrong in a soak, in words; none when it kept every promise."""
    found = []
    if soak["counted"] != soak["presses"]:
        found.append(f"the window counted {soak['counted']} clicks, the probe saw "
                     f"{soak['presses']} presses")
    if soak["releases"] != soak["presses"] or not soak["one_per_cycle"]:
        found.append(f"{soak['presses']} presses and {soak['releases']} releases do not pair")
    if soak["peak_rss_growth_after_settled_kib"] > GROWTH_ALLOWED_KIB:
        found.append(f"peak RSS grew {soak['peak_rss_growth_after_settled_kib']} KiB after "
                     "the first minute")
    if soak["still_active"] or soak["presses_after_stop"]:
        found.append(f"the stop command was not answered ({soak['presses_after_stop']} presses "
                     f"more than {STOP_ANSWERED_MS} ms after it)")
    return found


def table(soaks: list[dict], failures: dict[str, str]) -> list[str]:
    """One line per soak, then its faults; then the soaks that failed to run."""
    lines = ["Soaks: the count read back on the bus against what the probe saw; the hold as the "
             "probe saw it (ms); RSS at minute 1 and at the end, the peak's growth after minute 1 "
             "(KiB); CPU time over wall time",
             f"{'path':<9}{'interval':>9}{'min':>5}{'counted':>9}{'presses':>9}{'releases':>9}"
             + "".join(f"{heading:>9}" for heading in ("hold min", "hold p50", "hold max"))
             + f"{'RSS 1m':>8}{'RSS end':>8}{'growth':>7}{'CPU':>7}  verdict"]
    for soak in soaks:
        found = faults(soak)
        holds = (soak[name] for name in ("hold_min_ms", "hold_median_ms", "hold_max_ms"))
        lines.append(
            f"{soak['path']:<9}{soak['interval_ms']:>9}{soak['minutes']:>5g}{soak['counted']:>9}"
            f"{soak['presses']:>9}{soak['releases']:>9}"
            + "".join(f"{report.number(hold):>9}" for hold in holds)
            + f"{soak['rss_settled_kib']:>8}{soak['rss_end_kib']:>8}"
            f"{soak['peak_rss_growth_after_settled_kib']:>7}{soak['cpu_share']:>7.2%}  "
            f"{'kept' if not found else 'FAULT'}")
        lines += [f"  FAULT  {fault}" for fault in found]
    lines += [f"  FAIL  {name}: {failure}" for name, failure in failures.items()]
    return lines
