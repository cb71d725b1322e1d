"""The Linux program end to end: the real build on a private X server, driven by keys sent
through XTest, its clicks counted by the click probe, its count read back through the clipboard.

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest discover -v tests/e2e/x11
$QUENVAR and $CLICK_PROBE name the binaries; by default those of build/linux are used.
"""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Callable

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "tests" / "tools"))

from clickchecks import ClickChecks  # noqa: E402
from quenvar_driver import QuenvarWindow, tabs_between  # noqa: E402
from session import Probe  # noqa: E402
from xsession import XSession  # noqa: E402

QUENVAR = Path(os.environ.get("QUENVAR", REPO / "build" / "linux" / "quenvar"))

# An absorbing probe window away from where the program's window is placed: the pointer rests
# there when the clicks must land on nothing of the program's (and, under openbox, not on the
# bare desktop, which would take the keyboard focus away).
REST_AREA = (1000, 800, 200, 200)

MS = 1_000_000  # nanoseconds


def move_to_rest_area(session: XSession) -> None:
    x, y, width, height = REST_AREA
    session.xdotool("mousemove", str(x + width // 2), str(y + height // 2))


def rest_pointer(session: XSession) -> Probe:
    """Starts the probe with its absorbing window and rests the pointer on it."""
    probe = session.probe(windows=[REST_AREA])
    move_to_rest_area(session)
    return probe


class ClickTestCase(ClickChecks, unittest.TestCase):
    """Each test gets its own X server without a window manager, so the program's window keeps
    the keyboard focus whatever the clicks hit."""

    window_manager = False

    def setUp(self) -> None:
        self.session = XSession(window_manager=self.window_manager)
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.session.env.pop("QT_QPA_PLATFORM", None)
        # Settings of the test's own, at first none: the user's would change what a run does.
        self.config_home = Path(self.enterContext(
            tempfile.TemporaryDirectory(prefix="quenvar-config-")))
        self.session.env["XDG_CONFIG_HOME"] = str(self.config_home)

    def start(self, *options: str) -> QuenvarWindow:
        return QuenvarWindow(self.session, [str(QUENVAR), *options], stdout=subprocess.DEVNULL)

    def assert_ends_cleanly(self, probe: Probe, app: QuenvarWindow, end: Callable[[], None]) -> None:
        """Ends a run by end(), sent just after a click's press was seen, so mostly during its
        hold: exit code 0, no click after it, no button left down. The 400 ms interval leaves the
        program ample time to end before another click would be due."""
        app.enter_interval("400")
        app.press("F10")
        self.wait_for_presses(probe, 2)
        ended = time.monotonic_ns()
        end()
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())
        self.assert_no_more_presses(probe, quiet=0.0)
        self.assert_none_after(probe, ended)


class ClickRunTest(ClickTestCase):

    def test_typed_interval_sets_spacing_and_count_shows_every_click(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start()
        app.enter_interval("100")
        started = time.monotonic_ns()
        app.press("F10")
        self.wait_for_presses(probe, 12)
        app.press("F11")
        count = int(app.count_text("edtClick"))
        self.assert_no_more_presses(probe, quiet=0.5, count=count)
        self.assertGreaterEqual(count, 12)
        self.assert_keeps_time(probe, started, interval_ms=100)
        presses = probe.times("press")
        in_first_1500ms = [t for t in presses if t - presses[0] <= 1500 * MS]
        self.assertTrue(7 <= len(in_first_1500ms) <= 17,
                        f"{len(in_first_1500ms)} clicks in 1.5 s at 100 ms")

    def test_unreadable_interval_gives_no_click_and_leaves_the_count(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start()
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(probe, 3)
        app.press("F11")
        count = app.count_text("edtClick")
        self.assert_no_more_presses(probe, count=int(count), quiet=0.3)

        # "2000 " would click after 2 s if the trailing blank were skipped.
        for text in ("2000 ", "abc"):
            with self.subTest(interval=text):
                app.press("ctrl+a")
                app.type(text)
                self.assertEqual(app.copy("ctrl+a"), text)
                app.press("F10")
                time.sleep(2.6)
                self.assertEqual(len(probe.times("press")), int(count), "it clicked")
                self.assertEqual(app.count_text("edtClick"), count)

    def test_function_keys_from_the_interval_field(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start()
        app.enter_interval("100")
        for key in ("F10", "shift+F10", "ctrl+F10", "alt+F10"):
            with self.subTest(key=key):
                before = len(probe.times("press"))
                app.press(key)
                self.wait_for_presses(probe, before + 2)
                # Still in the field, with its text: the key went to Start and nowhere else.
                self.assertEqual(app.copy("ctrl+a"), "100")
                app.press("F11")
                count = int(app.count_text("edtClick"))
                self.assert_no_more_presses(probe, count=before + count, quiet=0.4)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0)

    def test_letters_typed_in_the_interval_field_are_text(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start()
        app.enter_interval("100")
        app.type("spxSPX")
        time.sleep(0.6)
        self.assertEqual(probe.times("press"), [], "a letter started a run")
        self.assertIsNone(app.process.poll(), "a letter ended the program")
        self.assertEqual(app.copy("ctrl+a"), "100spxSPX")

    def test_f10_held_down_restarts_the_count_while_clicks_go_on(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start()
        app.enter_interval("100")
        # The server repeats a held key after 660 ms, every 40 ms: each repeat is a Start.
        self.session.xdotool("keydown", "F10")
        try:
            self.wait_for_presses(probe, 18)
        finally:
            self.session.xdotool("keyup", "F10", "key", "F11")
        count = int(app.count_text("edtClick"))
        presses = len(probe.times("press"))
        self.assert_no_more_presses(probe, count=presses, quiet=0.4)
        self.assertLessEqual(count, 2, f"count {count} after {presses} clicks: not reset by the "
                             "repeated key-downs (is the X server's auto-repeat on?)")
        self.assertGreaterEqual(count, 1)


class LongTextTest(ClickTestCase):

    def test_ten_mebibytes_through_the_clipboard_are_read_whole_and_copied_back_whole(self) -> None:
        # Zeros ending in 100: read whole, they make the interval 100 ms; cut short, 0.
        text = "0" * ((10 << 20) - 3) + "100"
        probe = rest_pointer(self.session)
        app = self.start()
        self.session.set_clipboard(text)
        app.press(*tabs_between("btnStart", "edtClick"), "ctrl+v", "F10")
        self.wait_for_presses(probe, 6)
        app.press("Escape")
        self.assert_spacing(probe, interval_ms=100)
        self.assertEqual(app.copy("ctrl+a"), text)


class PointerOnButtonsTest(ClickTestCase):

    def test_resting_on_stop_stops_after_the_first_click(self) -> None:
        probe = self.session.probe()
        app = self.start()
        app.point_at("btnStop")
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(probe, 1)
        self.assert_no_more_presses(probe, count=1, quiet=1.0)
        self.assertEqual(app.count_text("btnStop"), "1")

    def test_resting_on_start_keeps_showing_one_while_clicks_go_on(self) -> None:
        probe = self.session.probe(windows=[REST_AREA])
        app = self.start()
        app.point_at("btnStart")
        app.enter_interval("200")
        app.press("F10")
        self.wait_for_presses(probe, 5)
        # Off the button first: a Stop between a press on Start and its release would be undone.
        move_to_rest_area(self.session)
        app.press("F11")
        self.assertEqual(app.count_text("btnStart"), "1")
        self.assert_no_more_presses(probe, quiet=0.6)

    def test_resting_on_exit_ends_the_program_after_one_click(self) -> None:
        probe = self.session.probe()
        app = self.start()
        app.point_at("btnExit")
        app.enter_interval("100")
        app.press("F10")
        self.assertEqual(app.wait_for_exit(), 0)
        self.assert_no_more_presses(probe, count=1, quiet=0.3)


class EndingTest(ClickTestCase):

    def test_ending_during_a_run(self) -> None:
        def by_signal(number: int) -> Callable[[QuenvarWindow], None]:
            return lambda app: app.process.send_signal(number)

        # Every signal that would end the process by default and can be caught, SIGSEGV sent by
        # another process included, ends it like the close box: release first, exit code 0.
        ways = {signal.Signals(number).name: by_signal(number) for number in (
            signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
            signal.SIGUSR2, signal.SIGALRM, signal.SIGPIPE, signal.SIGSEGV, signal.SIGRTMIN)}
        ways.update({"F12": lambda app: app.press("F12"), "Alt+X": lambda app: app.press("alt+x")})
        for name, end in ways.items():
            with self.subTest(end=name), rest_pointer(self.session) as probe:
                app = self.start()
                self.assert_ends_cleanly(probe, app, lambda: end(app))

    def test_no_x_display_exits_with_a_message(self) -> None:
        unused = next(n for n in range(4000, 5000) if not Path(f"/tmp/.X11-unix/X{n}").exists())
        displays = {"unset": None, "unreachable": f":{unused}"}
        for case, display in displays.items():
            with self.subTest(display=case):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
                if display:
                    env["DISPLAY"] = display
                result = subprocess.run([str(QUENVAR)], env=env, capture_output=True, text=True,
                                        timeout=30, stdin=subprocess.DEVNULL)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("X display", result.stderr)
                if display:
                    self.assertIn(display, result.stderr)


class StartupErrorTest(unittest.TestCase):
    """An X server without XTest: the program says why in an error box, which a signal ends as
    its OK button does."""

    def test_signal_ends_the_start_up_error_box_with_exit_code_1(self) -> None:
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name), \
                    XSession(disabled_extensions=("XTEST",)) as session:
                session.env.pop("QT_QPA_PLATFORM", None)
                process = session.spawn([str(QUENVAR)], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
                session.wait_for_window("^Quenvar$")
                self.assertIsNone(process.poll(), "the error box did not wait for its OK")
                process.send_signal(number)
                try:
                    self.assertEqual(process.wait(15), 1)
                except subprocess.TimeoutExpired:
                    self.fail(f"{number.name} did not end the program showing its error box")
                self.assertIn("XTest", process.stderr.read())


class CloseBoxTest(ClickTestCase):
    """The close box needs a window manager: openbox closes the window as the close box does
    when wmctrl asks it to."""

    window_manager = True

    def test_close_box_during_a_run_ends_the_program(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start()
        self.assert_ends_cleanly(
            probe, app, lambda: self.session.run(["wmctrl", "-i", "-c", app.window]))


if __name__ == "__main__":
    unittest.main()
