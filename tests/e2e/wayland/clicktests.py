"""What the Linux program must do on every Wayland path, whichever compositor offers it: the
real build in a private headless session, driven by keys as a user would, its clicks counted by
the tests' own native Wayland window (wayland-click-probe).

A compositor's test module mixes these into unittest.TestCase with its session:

    class SwayClickTest(WaylandClickTests, unittest.TestCase):
        def make_session(self):
            return SwaySession()

$QUENVAR and $WAYLAND_CLICK_PROBE name the binaries; by default those of build/linux are used.
"""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "tests" / "tools"))

import figures  # noqa: E402
from clickchecks import ClickChecks  # noqa: E402
from quenvar_driver import TITLE, WaylandQuenvarWindow  # noqa: E402
from screenreader import controls, turn_on_accessibility  # noqa: E402
from session import Probe, wait_until  # noqa: E402
from sessionbus import Bus, PropertySignals  # noqa: E402
from wlsession import CompositorSession  # noqa: E402

QUENVAR = Path(os.environ.get("QUENVAR", REPO / "build" / "linux" / "quenvar"))
DESIGN_SIZE = (251, 73)

# The probe's window, away from the middle of a 1024 x 768 output where a new window goes.
PROBE_WINDOW = (700, 500, 200, 200)

# A run that the command line makes of three ticks of right-button double clicks; the title shows
# those options.
COUNTED_RUN_OPTIONS = ("--button", "right", "--clicks", "2", "--count", "3")
COUNTED_RUN_TITLE = f"{TITLE} [右 ダブル 3回]"
# Long beside a tick's two clicks (a press every 100 ms: a 50 ms hold, then a 50 ms gap), so that
# the ticks stand apart however late a loaded machine delivers a click.
COUNTED_RUN_INTERVAL_MS = 1000
RIGHT_BUTTON = 3  # as the probes number it, after X11


def count_text(session: CompositorSession) -> str:
    """The count field's text, as a screen reader reads it."""
    return controls(session.env)["カウント"][1]


class CountedRunChecks(ClickChecks):
    """What a run of COUNTED_RUN_OPTIONS must do on any path, as the probe and the session bus
    see it."""

    def check_counted_run(self, session: CompositorSession, probe: Probe,
                          start_run: Callable[[], None]) -> None:
        """The program, started with COUNTED_RUN_OPTIONS, is on the session bus and the pointer
        rests on the probe: start_run() starts a run at COUNTED_RUN_INTERVAL_MS, which must make
        three ticks of two right-button clicks, each press released before the next, and then
        stop by itself with the count at 3."""
        address = session.env["DBUS_SESSION_BUS_ADDRESS"]
        bus = Bus(address)
        self.addCleanup(bus.close)
        wait_until(bus.copies, "the program to be on the session bus")
        copy = bus.copies()[0]
        signals = PropertySignals(address, copy)
        self.addCleanup(signals.close)

        start_run()
        changes = signals.wait_for(
            lambda seen: any(change.get("Active") is False for change in seen), timeout=20)
        self.assertEqual([change["Active"] for change in changes if "Active" in change],
                         [True, False], "the run did not start, then stop by itself")
        self.assertTrue(probe.wait_for_count("release", 6, button=RIGHT_BUTTON),
                        f"{len(probe.times('release', RIGHT_BUTTON))} of 6 right releases came")
        time.sleep(2 * COUNTED_RUN_INTERVAL_MS / 1000)  # room for any tick too many

        events = probe.events(button=None)
        self.assertEqual([(event.kind, event.button) for event in events],
                         [("press", RIGHT_BUTTON), ("release", RIGHT_BUTTON)] * 6,
                         "not six right-button clicks, each pressed and then released")
        # Within a tick each press comes about 100 ms after the one before; the next tick's first
        # press about 900 ms after a tick's last.
        gaps = figures.gaps_ms(probe.times("press", RIGHT_BUTTON))
        self.assertEqual([gap > COUNTED_RUN_INTERVAL_MS / 2 for gap in gaps],
                         [False, True, False, True, False],
                         f"not three ticks of two clicks: {[round(gap) for gap in gaps]} ms "
                         "between presses")
        state = bus.state(copy)
        self.assertEqual((state["Active"], state["Count"]), (False, 3))
        self.assertEqual([change["Count"] for change in changes if "Count" in change], [1, 2, 3])


class WaylandClickTests(CountedRunChecks):
    """The tests; the class they are mixed into supplies make_session(), and may run another
    copy of the program (an installed one) as `program`."""

    program = QUENVAR

    def make_session(self) -> CompositorSession:
        raise NotImplementedError

    def setUp(self) -> None:
        self.session = self.make_session()
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def start(self, *options: str, title: str = TITLE) -> WaylandQuenvarWindow:
        return WaylandQuenvarWindow(self.session, [str(self.program), *options], title=title,
                                    stdout=subprocess.DEVNULL)

    @staticmethod
    def start_run(app: WaylandQuenvarWindow, interval_ms: int) -> None:
        app.enter_interval(str(interval_ms))
        app.press("F10")

    def rest_on_probe(self) -> Probe:
        """Starts the probe and rests the pointer on its window."""
        probe = self.session.probe(window=PROBE_WINDOW)
        x, y, width, height = PROBE_WINDOW
        self.session.point_at(x + width // 2, y + height // 2)
        return probe

    def test_window_clicks_at_the_interval_where_the_pointer_rests(self) -> None:
        probe = self.rest_on_probe()
        app = self.start()
        self.assertEqual(app.client_size(), DESIGN_SIZE)
        self.assertTrue(probe.wait_for_pointer(), "the pointer never entered the probe")
        started = time.monotonic_ns()
        self.start_run(app, 100)
        self.wait_for_presses(probe, 12)
        self.session.press("F11")
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assert_keeps_time(probe, started, interval_ms=100)

    def test_right_double_clicks_three_times_then_the_run_stops_by_itself(self) -> None:
        probe = self.rest_on_probe()
        app = self.start(*COUNTED_RUN_OPTIONS, title=COUNTED_RUN_TITLE)
        self.assertTrue(probe.wait_for_pointer(), "the pointer never entered the probe")
        self.check_counted_run(self.session, probe,
                               lambda: self.start_run(app, COUNTED_RUN_INTERVAL_MS))
        self.assertTrue(app.running(), "the run's end ended the program")

    def test_resting_on_stop_stops_the_run(self) -> None:
        # Clicks on the program's own window reach no probe: its count, as a screen reader
        # reads it, shows them.
        turn_on_accessibility(self.session.env)
        app = self.start()
        app.point_at("btnStop")
        # The click comes back to the program through the compositor: the interval leaves a
        # loaded machine ample time for that before another click is due.
        self.start_run(app, 500)
        wait_until(lambda: count_text(self.session) != "0", "the first click")
        time.sleep(1.5)  # three intervals
        self.assertEqual(count_text(self.session), "1", "clicks went on after one on Stop")
        self.assertTrue(app.running(), "Stop ended the program")

    def test_ending_during_a_run_releases_the_button(self) -> None:
        def by_signal(number: int) -> Callable[[WaylandQuenvarWindow], None]:
            return lambda app: app.process.send_signal(number)

        ways = {"F12": lambda app: self.session.press("F12"),
                "Alt+X": lambda app: self.session.press("alt+x"),
                **{number.name: by_signal(number)
                   for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)}}
        for name, end in ways.items():
            with self.subTest(end=name), self.rest_on_probe() as probe:
                app = self.start()
                # Sent just after a press was seen, so mostly during its hold; at 400 ms the
                # program has ample time to end before another click is due.
                self.start_run(app, 400)
                self.wait_for_presses(probe, 2)
                ended = time.monotonic_ns()
                end(app)
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())
                self.assert_no_more_presses(probe, quiet=0.0)
                self.assert_none_after(probe, ended)

    def test_compositor_going_away_ends_the_program_with_exit_code_1(self) -> None:
        # A crash, and an orderly end of the session.
        for number in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(compositor=number.name):
                if self.session.compositor.poll() is not None:  # ended by the case before
                    self.session = self.make_session()
                    self.session.__enter__()
                    self.addCleanup(self.session.close)
                probe = self.rest_on_probe()
                app = self.start()
                self.start_run(app, 100)
                self.wait_for_presses(probe, 2)
                killed = time.monotonic()
                self.session.compositor.send_signal(number)
                try:
                    status = app.wait_for_exit(timeout=10)
                    took = time.monotonic() - killed
                finally:
                    # The program sees the socket close while the compositor may still be ending
                    # (KWin takes a while): the next case must not find it running.
                    self.session.wait_for_compositor_end()
                self.assertEqual(status, 1, app.stderr())
                self.assertIn("compositor", app.stderr())
                self.assertIn("has gone away", app.stderr())
                # Generous for a loaded machine, yet well short of any D-Bus call's
                # timeout the program could be stuck in instead of noticing the end.
                self.assertLess(took, 5.0, f"the program took {took:.2f} s to end")
