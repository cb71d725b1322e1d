"""The timing arithmetic of the tests and the benchmark, on made-up press times whose right figures
are known."""

import unittest

from figures import (holds_ms, jitter_figures, multi_click_figures, one_click_per_cycle,
                     percentile, run_figures, summarise)

MS = 1_000_000
START = 5_000 * MS  # a monotonic clock never starts at 0


def schedule(interval_ms: float, count: int, late_ms=lambda k: 0.0) -> list[int]:
    """Press times for ticks k = 0..count-1, each late_ms(k) after its ideal time."""
    return [START + round((k * interval_ms + late_ms(k)) * MS) for k in range(count)]


def released(presses: list[int], hold_ms: float = 50.0) -> list[int]:
    return [t + round(hold_ms * MS) for t in presses]


class RunFigures(unittest.TestCase):
    def test_schedules_with_known_figures(self):
        # name, press times, drift, deviation median, p95, max, period error %
        cases = [
            ("on time", schedule(100, 200), 0.0, 0.0, 0.0, 0.0, 0.0),
            # A clicker that sleeps after each click drifts by its overhead every click.
            ("sleeps after clicking", schedule(100, 201, lambda k: 0.5 * k), 100.0, 50.25,
             95.025, 100.0, 0.5),
            # One stall shows in the tail, not in the drift or the median.
            ("one stall", schedule(100, 200, lambda k: 30.0 if k == 50 else 0.0), 0.0, 0.0, 0.0,
             30.0, 0.0),
            # Deviation is measured both ways: a press can come early against a late first one.
            ("late first press", schedule(100, 11, lambda k: 2.0 if k == 0 else 0.0), -2.0, 2.0,
             2.0, 2.0, -0.2),
        ]
        for name, presses, drift, median, p95, maximum, error in cases:
            with self.subTest(name):
                f = run_figures(presses, released(presses), 100)
                self.assertEqual(f["presses"], len(presses))
                self.assertAlmostEqual(f["drift_ms"], drift, places=6)
                self.assertAlmostEqual(f["deviation_median_ms"], median, places=6)
                self.assertAlmostEqual(f["deviation_p95_ms"], p95, places=6)
                self.assertAlmostEqual(f["deviation_max_ms"], maximum, places=6)
                self.assertAlmostEqual(f["period_error_pct"], error, places=6)
                self.assertAlmostEqual(f["mean_hold_ms"], 50.0, places=6)
                self.assertTrue(f["one_per_cycle"])

    def test_interval_below_the_hold_reports_the_pace_but_no_schedule(self):
        presses = schedule(51, 20)
        f = run_figures(presses, released(presses), 20, on_schedule=False)
        self.assertAlmostEqual(f["mean_period_ms"], 51.0, places=6)
        self.assertAlmostEqual(f["period_error_pct"], 155.0, places=6)
        self.assertAlmostEqual(f["min_gap_ms"], 51.0, places=6)
        for name in ("drift_ms", "deviation_median_ms", "deviation_p95_ms", "deviation_max_ms"):
            self.assertIsNone(f[name], name)

    def test_a_single_press_gives_counts_only(self):
        f = run_figures([START], [START + 50 * MS], 100)
        self.assertEqual(f["presses"], 1)
        self.assertIsNone(f["mean_period_ms"])
        self.assertAlmostEqual(f["mean_hold_ms"], 50.0, places=6)


class Jitter(unittest.TestCase):
    def test_offsets_about_the_schedule_and_its_drift(self):
        spread = [-4.0, -2.0, 0.0, 2.0, 4.0]
        on_time = schedule(20, 100)
        # name, press times, (min, max offset), skipped, drift, % within 5 ms, histogram
        cases = [
            # Delivered 3 ms late throughout: a steady delay is no offset. The same offsets
            # either side of the middle tick: no drift.
            ("even jitter", schedule(20, 100, lambda k: 3.0 + spread[min(k, 99 - k) % 5]),
             (-4.0, 4.0), 0, 0.0, 100.0, [0, 0, 20, 0, 20, 0, 20, 0, 20, 0, 20, 0]),
            # The schedule slipping 0.1 ms a tick stays within the jitter but shows as drift.
            ("slipping schedule", schedule(20, 100, lambda k: 0.1 * k),
             (-4.95, 4.95), 0, 9.9, 100.0, [0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0]),
            ("the middle tick beyond", schedule(20, 99, lambda k: 8.0 if k == 49 else 0.0),
             (0.0, 8.0), 0, 0.0, 100 * 98 / 99, [0] * 6 + [98] + [0] * 4 + [1]),
            # Ticks missed while the clicker was busy leave their places empty and move none
            # of the others.
            ("two ticks skipped", on_time[:30] + on_time[32:],
             (0.0, 0.0), 2, 0.0, 100.0, [0] * 6 + [98] + [0] * 5),
        ]
        for name, presses, (low, high), skipped, drift, within, histogram in cases:
            with self.subTest(name):
                f = jitter_figures(presses, 20, 5)
                self.assertEqual((f["ticks"], f["skipped"]), (len(presses), skipped))
                self.assertAlmostEqual(f["offset_min_ms"], low, places=6)
                self.assertAlmostEqual(f["offset_max_ms"], high, places=6)
                self.assertAlmostEqual(f["drift_ms"], drift, places=6)
                self.assertAlmostEqual(f["within_jitter_pct"], within, places=6)
                self.assertEqual(f["histogram"], histogram)


class MultiClick(unittest.TestCase):
    def test_spacing_within_ticks_and_ticks_apart(self):
        # Triple clicks a second apart, the third press of the second tick 30 ms late.
        within = [0.0, 100.0, 200.0]
        presses = [START + round((tick * 1000 + at + (30 if (tick, at) == (1, 200.0) else 0)) * MS)
                   for tick in range(4) for at in within]
        f = multi_click_figures(presses, released(presses), 3)
        self.assertEqual((f["ticks"], f["presses"]), (4, 12))
        self.assertAlmostEqual(f["spacing_min_ms"], 100.0, places=6)
        self.assertAlmostEqual(f["spacing_median_ms"], 100.0, places=6)
        self.assertAlmostEqual(f["spacing_max_ms"], 130.0, places=6)
        self.assertAlmostEqual(f["hold_median_ms"], 50.0, places=6)
        self.assertTrue(f["ticks_apart"])
        self.assertTrue(f["one_per_cycle"])
        # A press lost from the first tick puts every later tick's first press into the tick
        # before: the ticks no longer stand apart.
        lost = presses[:1] + presses[2:]
        self.assertFalse(multi_click_figures(lost, released(lost), 3)["ticks_apart"])


class Cycles(unittest.TestCase):
    def test_press_and_release_must_alternate(self):
        p = schedule(100, 3)
        cases = [
            ("one click per cycle", p, released(p), True),
            ("a burst presses twice while down", p, released(p, 150), False),
            ("a release went missing", p, released(p)[:-1], False),
            ("a release came first", p, [START - MS] + released(p)[:-1], False),
        ]
        for name, presses, releases, expected in cases:
            with self.subTest(name):
                self.assertEqual(one_click_per_cycle(presses, releases), expected)

    def test_each_press_pairs_with_the_release_after_it(self):
        presses = [START, START + 100 * MS, START + 200 * MS]
        # A stray release before the first press is skipped; the last press has none yet.
        releases = [START - 10 * MS, START + 50 * MS, START + 149 * MS]
        self.assertEqual(holds_ms(presses, releases), [50.0, 49.0])
        # A release ends one hold only, so a press that had none is not paired with it.
        self.assertEqual(holds_ms([START, START + 10 * MS], [START + 50 * MS]), [50.0])


class Statistics(unittest.TestCase):
    def test_percentile_interpolates_between_ranks(self):
        values = [float(v) for v in range(100, 0, -1)]  # the order given must not matter
        self.assertAlmostEqual(percentile(values, 0.5), 50.5)
        self.assertAlmostEqual(percentile(values, 0.95), 95.05)
        self.assertEqual(percentile(values, 1.0), 100.0)
        self.assertEqual(percentile([7.0], 0.99), 7.0)

    def test_summary_is_the_median_run_with_the_spread(self):
        runs = [run_figures(p, released(p), 100) for p in (
            schedule(100, 10, lambda k: 0.1 * k),
            schedule(100, 10, lambda k: 0.3 * k),
            schedule(100, 10, lambda k: 0.2 * k))]
        summary = summarise(runs)
        median, spread = summary["drift_ms"]
        self.assertAlmostEqual(median, 1.8, places=6)
        self.assertAlmostEqual(spread, 1.8, places=6)
        self.assertEqual(summary["presses"], (10, 0))
        self.assertTrue(summary["one_per_cycle"])


if __name__ == "__main__":
    unittest.main()
