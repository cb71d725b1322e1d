"""What the end-to-end tests check of the clicks a probe saw, on X11 and on every Wayland path:
each press released before the next, no press after the end of a run or of the program, and a
run's timing within generous bounds (the benchmark, bench/, measures it closely, with the same
arithmetic: figures.py beside this file).

A test case mixes ClickChecks into unittest.TestCase:

    class ClickRunTest(ClickChecks, unittest.TestCase):
        ...
            self.assert_no_more_presses(probe, quiet=0.5)
            self.assert_keeps_time(probe, started_ns, interval_ms=100)

Run with Debian's /usr/bin/python3; standard library only.
"""

from __future__ import annotations

import time

import figures
from session import Probe

HOLD_BOUNDS_MS = (25, 95)  # around the program's 50 ms hold


class ClickChecks:
    """Assertions on a probe's clicks, for a unittest.TestCase."""

    def wait_for_presses(self, probe: Probe, count: int, timeout: float = 15.0) -> None:
        self.assertTrue(probe.wait_for_count("press", count, timeout=timeout),
                        f"only {len(probe.times('press'))} of {count} clicks came")

    def assert_paired(self, probe: Probe) -> None:
        """Every press is followed by its release before the next press."""
        kinds = [event.kind for event in probe.events()]
        self.assertEqual(kinds, ["press", "release"] * (len(kinds) // 2),
                         "presses and releases do not alternate, or a press lacks its release")

    def assert_no_more_presses(self, probe: Probe, quiet: float, count: int | None = None) -> None:
        """The presses seen so far (count of them, when given) all get their release, each before
        the next press, and no press follows within quiet seconds."""
        if count is None:
            count = len(probe.times("press"))
        self.assertTrue(probe.wait_for_count("release", count),
                        f"{len(probe.times('release'))} of {count} clicks released")
        time.sleep(quiet)
        self.assertEqual(len(probe.times("press")), count, "clicks after the run had ended")
        self.assert_paired(probe)

    def assert_none_after(self, probe: Probe, ended_ns: int) -> None:
        """No press came after ended_ns (time.monotonic_ns())."""
        self.assertEqual([t for t in probe.times("press") if t > ended_ns], [],
                         "clicks after the end")

    def assert_spacing(self, probe: Probe, interval_ms: int) -> None:
        """The median time between presses is 0.7 to 1.6 intervals."""
        spacing = figures.percentile(figures.gaps_ms(probe.times("press")), 0.5)
        self.assertTrue(interval_ms * 7 / 10 <= spacing <= interval_ms * 16 / 10,
                        f"median spacing {spacing:.1f} ms for {interval_ms} ms")

    def assert_keeps_time(self, probe: Probe, started_ns: int, interval_ms: int) -> None:
        """A run started at started_ns (time.monotonic_ns(), before the key that starts it): its
        first press no sooner than 0.6 intervals, its median spacing (assert_spacing), and a
        median hold within HOLD_BOUNDS_MS, each press held until the release after it."""
        presses, releases = probe.times("press"), probe.times("release")
        self.assertGreaterEqual((presses[0] - started_ns) / figures.NS_PER_MS,
                                interval_ms * 6 / 10,
                                "the first click came well before one interval had passed")
        self.assert_spacing(probe, interval_ms)
        hold = figures.percentile(figures.holds_ms(presses, releases), 0.5)
        low, high = HOLD_BOUNDS_MS
        self.assertTrue(low <= hold <= high, f"median hold {hold:.1f} ms")
