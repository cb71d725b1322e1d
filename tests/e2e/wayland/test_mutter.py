"""The Linux program on GNOME's compositor (mutter, headless), clicking through the desktop
portal's remote desktop session (xdg-desktop-portal with its GNOME backend): the portal's
permission dialog answered by the test as a user would, the window, the clicks, and the ways a
run and the program end.

On mutter a click gives the window it lands on the keyboard focus, so once the program has
clicked the probe, keys go to the probe: a run is stopped by resting the pointer on Stop, whose
click gives the program the focus back, before any key is sent to it again.

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest -v tests/e2e/wayland/test_mutter.py
"""

from __future__ import annotations

import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path
from typing import Callable

from gi.repository import GLib

from clicktests import (COUNTED_RUN_INTERVAL_MS, COUNTED_RUN_OPTIONS, DESIGN_SIZE, QUENVAR,
                        CountedRunChecks)
from muttersession import MutterSession
from quenvar_driver import WaylandQuenvarWindow
from screenreader import turn_on_accessibility
from session import Probe, wait_until
from sessionbus import APPLICATION, NAME, Bus

# Where the probe takes the pointer: clear of the top-left corner, where mutter puts new windows
# when a fullscreen one (the session's backdrop) leaves no free place, and of the middle, where
# the portal's dialog shows (GNOME 48's reaches x 854 and y 646).
PROBE_WINDOW = (860, 650, 150, 110)

# What the program says as it ends when the compositor goes away, also on Qt 6.8, which loads its
# GTK theme on GNOME: GTK's own Wayland connection often notices first, and would end the program
# in GTK's words.
SAYS_COMPOSITOR_WENT = "has gone away"


class MutterTestCase(CountedRunChecks, unittest.TestCase):
    """Each test gets its own session, with GNOME's portal backend unless test_portal_backend."""

    test_portal_backend = False

    def setUp(self) -> None:
        self.session = self.new_session()

    def new_session(self) -> MutterSession:
        session = MutterSession(test_portal_backend=self.test_portal_backend)
        session.__enter__()
        self.addCleanup(session.close)
        return session

    def start(self, state: Path | None = None, asked: bool = True, remember: bool | None = None,
              options: tuple[str, ...] = ()) -> WaylandQuenvarWindow:
        """Starts the program, with these command-line options, and, where the desktop asks
        (asked), shares the pointer with it, remembering the choice or not where GNOME asks that
        too. The program keeps what it keeps between starts in `state`, by default a folder of
        this start's own, so that each start is asked as a first one. Any program started before
        has ended."""
        self.session.forget_program_windows()
        state = state or Path(tempfile.mkdtemp(dir=self.session.runtime_dir))
        answer = (lambda: self.session.answer_portal(share=True, remember=remember)) if asked \
            else (lambda: None)
        return WaylandQuenvarWindow(
            self.session, [str(QUENVAR), *options],
            env={**self.session.env, "XDG_STATE_HOME": str(state)},
            stdout=subprocess.DEVNULL, before_window=answer)

    def click_and_stop(self, app: WaylandQuenvarWindow, probe: Probe) -> None:
        """A run of a few clicks on the probe, stopped by the pointer resting on Stop (whose click
        gives the program the keyboard focus back), then F12."""
        self.rest_on(probe)
        probe.clear()
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(probe, 3)
        app.point_at("btnStop")
        wait_until(lambda: not probe.focused(), "a click on the program's own window")
        time.sleep(0.3)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def lose_the_input_during_a_run(self, app: WaylandQuenvarWindow, probe: Probe,
                                    lose: Callable[[], None], said: str) -> None:
        """A run of clicks on the probe, then lose() takes the program's input away: the program
        says so (`said`) in its error box, which takes the keyboard focus the clicks had given the
        probe."""
        self.rest_on(probe)
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(probe, 3)
        lose()
        wait_until(lambda: said in app.stderr(), "the program to say why it stopped")
        wait_until(lambda: not probe.focused(), "the error box")

    def rest_on(self, probe: Probe) -> None:
        """Rests the pointer on the probe, once the probe knows it is there: mutter delivers a
        button to a window only after the pointer has entered it."""
        probe.forget_pointer()
        x, y, width, height = PROBE_WINDOW
        self.session.point_at(x + width // 2, y + height // 2)
        self.assertTrue(probe.wait_for_pointer(), "the pointer never entered the probe")


class MutterPortalTest(MutterTestCase):

    def test_clicks_at_the_interval_until_the_pointer_rests_on_stop(self) -> None:
        probe = self.session.probe(window=PROBE_WINDOW)
        app = self.start()
        self.assertEqual(app.client_size(), DESIGN_SIZE)
        self.rest_on(probe)
        started = time.monotonic_ns()
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(probe, 12)

        app.point_at("btnStop")
        # The program's press on Stop takes the keyboard focus from the probe; the pointer stays
        # for the release and a few intervals more (moved during the hold, it would cancel the
        # click), then goes back to the probe, which no click may reach any more.
        wait_until(lambda: not probe.focused(), "a click on the program's own window")
        time.sleep(0.5)
        self.assert_no_more_presses(probe, quiet=0.0)
        seen = len(probe.times("press"))
        self.rest_on(probe)
        time.sleep(0.5)  # five intervals
        self.assertEqual(len(probe.times("press")), seen, "clicks after the one on Stop")
        self.assert_keeps_time(probe, started, interval_ms=100)

        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_right_double_clicks_three_times_then_the_run_stops_by_itself(self) -> None:
        """The right button's presses and releases through the portal's NotifyPointerButton,
        as mutter delivers them."""
        probe = self.session.probe(window=PROBE_WINDOW)
        app = self.start(options=COUNTED_RUN_OPTIONS)
        self.rest_on(probe)

        def start_run() -> None:
            app.enter_interval(str(COUNTED_RUN_INTERVAL_MS))
            app.press("F10")

        self.check_counted_run(self.session, probe, start_run)
        self.assertTrue(app.running(), "the run's end ended the program")

    def test_a_command_stops_the_run_while_another_window_has_the_focus(self) -> None:
        """`quenvar --stop`, run as GNOME runs a custom shortcut's command, reaches the copy over
        the session's bus while the clicks keep the probe focused."""
        probe = self.session.probe(window=PROBE_WINDOW)
        app = self.start()
        self.rest_on(probe)
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(probe, 3)
        wait_until(probe.focused, "the clicks to give the probe the focus")
        stop = subprocess.run([str(QUENVAR), "--stop"], env=self.session.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        self.assertEqual((stop.returncode, stop.stdout, stop.stderr), (0, "", ""))
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assertTrue(probe.focused(), "the command took the focus from the probe")
        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_a_signal_during_a_run_ends_the_program_after_the_release(self) -> None:
        probe = self.session.probe(window=PROBE_WINDOW)
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                probe.clear()
                app = self.start()
                self.rest_on(probe)
                # Sent just after a press was seen, so mostly during its hold; at 400 ms the
                # program has ample time to end before another click is due.
                app.enter_interval("400")
                app.press("F10")
                self.wait_for_presses(probe, 2)
                ended = time.monotonic_ns()
                app.process.send_signal(number)
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())
                self.assert_no_more_presses(probe, quiet=0.0)
                self.assert_none_after(probe, ended)

    def test_compositor_going_away_ends_the_program_with_exit_code_1(self) -> None:
        # A crash, and an orderly end of the session.
        for number in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(compositor=number.name):
                if self.session.compositor.poll() is not None:  # ended by the case before
                    self.session = self.new_session()
                probe = self.session.probe(window=PROBE_WINDOW)
                app = self.start()
                self.rest_on(probe)
                app.enter_interval("100")
                app.press("F10")
                self.wait_for_presses(probe, 2)
                killed = time.monotonic()
                self.session.compositor.send_signal(number)
                try:
                    status = app.wait_for_exit(timeout=10)
                    took = time.monotonic() - killed
                finally:
                    # The program sees the socket close before the kernel has reaped mutter:
                    # the next case must not take the dead session for a live one.
                    self.session.wait_for_compositor_end()
                self.assertEqual(status, 1, app.stderr())
                self.assertRegex(app.stderr(), SAYS_COMPOSITOR_WENT)
                self.assertNotIn("Gdk-", app.stderr(), "the toolkit's words, not the program's")
                # Generous for a loaded machine, yet well short of any D-Bus call's
                # timeout the program could be stuck in instead of noticing the end.
                self.assertLess(took, 5.0, f"the program took {took:.2f} s to end")

    def test_the_portal_backend_ending_stops_the_run_and_says_why(self) -> None:
        """Once GNOME's portal backend has gone (a crash), xdg-desktop-portal still answers every
        click "ok" and GNOME clicks nothing: the program must notice by itself."""
        probe = self.session.probe(window=PROBE_WINDOW)
        app = self.start()
        self.lose_the_input_during_a_run(app, probe, self.session.kill_portal_backend,
                                         "remote desktop service")
        self.session.press("Return")
        self.assertEqual(app.wait_for_exit(), 1, app.stderr())
        self.assertIn("org.freedesktop.impl.portal.desktop.gnome", app.stderr())

    def test_a_signal_while_the_desktop_asks_ends_quietly_and_closes_the_question(self) -> None:
        stderr = tempfile.TemporaryFile("w+")
        self.addCleanup(stderr.close)
        process = self.session.spawn([str(QUENVAR)], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=stderr)
        self.session.wait_for_portal_question()
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(15), 0)
        stderr.seek(0)
        self.assertNotIn("quenvar:", stderr.read(), "a signal is no failure to report")
        self.session.wait_for_portal_question(open=False)

    def test_refusing_the_dialog_says_why_and_ends_without_a_window(self) -> None:
        # No XWayland in this session: with the portal refused, nothing is left to click with.
        stderr = tempfile.TemporaryFile("w+")
        self.addCleanup(stderr.close)
        process = self.session.spawn([str(QUENVAR)], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=stderr)

        def said() -> str:
            stderr.seek(0)
            return stderr.read()

        self.session.answer_portal(share=False)
        wait_until(lambda: "refused" in said(), "the program to say why it cannot click")
        # Then its error box takes the keyboard focus; its OK ends the program. A Return that
        # comes as mutter gives the box the focus, before the box has the keyboard, goes nowhere
        # (seen under load), as it would for a user, who presses it again.
        wait_until(lambda: not self.session.focus_on_probes(), "the error box")

        def answered() -> bool:
            self.session.press("Return")
            try:
                process.wait(1)
            except subprocess.TimeoutExpired:
                return False
            return True

        wait_until(answered, "the error box's OK to end the program", timeout=20)
        self.assertEqual(process.returncode, 1, said())
        self.assertIn("control the pointer was refused", said())
        self.assertIn("Nor can it click X11 programs through XWayland", said())


class MutterRememberedGrantTest(MutterTestCase):
    """Where GNOME can remember the grant (GNOME 48, with the portal's remote desktop at version
    2), the program asks it to, keeps the token in its state folder, and is not asked again."""

    def setUp(self) -> None:
        super().setUp()
        if self.session.version < (48,):
            self.skipTest(f"GNOME {self.session.version[0]}'s portal cannot remember a grant")
        self.state = Path(tempfile.mkdtemp(dir=self.session.runtime_dir))
        self.token = self.state / "quenvar" / "portal-restore-token"
        self.probe = self.session.probe(window=PROBE_WINDOW)

    def test_the_first_start_asks_and_the_next_clicks_without_asking(self) -> None:
        self.click_and_stop(self.start(self.state), self.probe)
        self.assertTrue(self.token.exists(), "no token kept of the grant")
        app = self.start(self.state, asked=False)  # the window comes to life unasked
        self.assertEqual(self.session.portal_questions(), [])
        self.click_and_stop(app, self.probe)

    def test_a_token_file_that_holds_no_token_brings_the_question_back(self) -> None:
        self.token.parent.mkdir(parents=True)
        self.token.write_bytes(b"\x00\xff" * 40)
        self.click_and_stop(self.start(self.state), self.probe)
        self.assertTrue(self.token.exists(), "the broken file not replaced by the new token")

    def test_a_choice_not_remembered_keeps_no_token_and_is_asked_again(self) -> None:
        self.click_and_stop(self.start(self.state, remember=False), self.probe)
        self.assertFalse(self.token.exists(), "a token kept of a choice not to be remembered")
        self.click_and_stop(self.start(self.state), self.probe)


class MutterStopSharingTest(MutterTestCase):
    """GNOME's portal backend ends a session only when GNOME Shell tells it to ("stop
    sharing"): here the tests' own backend does, behind the same xdg-desktop-portal."""

    test_portal_backend = True

    def test_the_desktop_ending_the_session_stops_the_run_and_says_why(self) -> None:
        probe = self.session.probe(window=PROBE_WINDOW)
        # This backend grants at once: no dialog.
        app = WaylandQuenvarWindow(self.session, [str(QUENVAR)], stdout=subprocess.DEVNULL)
        self.lose_the_input_during_a_run(app, probe, self.session.end_portal_sessions,
                                         "has ended the remote desktop session")
        self.assert_no_more_presses(probe, quiet=0.0)
        seen = len(probe.times("press"))
        self.session.press("Return")
        self.assertEqual(app.wait_for_exit(), 1, app.stderr())
        self.assertEqual(len(probe.times("press")), seen, "clicks after the session ended")


class MutterActivationTest(MutterTestCase):
    """Activate on the session bus, as a launcher or a dock calls it: mutter raises a window only
    with an activation token made from the user's own input, which the caller hands on in the
    call's platform data. The launcher is a probe window that asks mutter for a token at each
    click or key press in it."""

    test_portal_backend = True  # grants at once: no dialog to take the focus

    def setUp(self) -> None:
        super().setUp()
        self.launcher = self.session.probe(window=PROBE_WINDOW, activation_tokens=True)
        # The program's window says whether it is the active one, as a screen reader learns it.
        turn_on_accessibility(self.session.env)
        self.app = WaylandQuenvarWindow(self.session, [str(QUENVAR)], stdout=subprocess.DEVNULL)
        self.bus = Bus(self.session.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)

    def use_the_launcher(self, key: str | None = None) -> str:
        """A click on the launcher, which takes the keyboard focus from the program's window,
        then the key, if one is named, typed to it; returns the token mutter gave for the last
        of them."""
        self.rest_on(self.launcher)
        seen = self.launcher.tokens()
        self.session.click()
        wait_until(self.launcher.focused, "the click to give the launcher the focus")
        wait_until(lambda: self.program_focus() == [False], "the program's window to lose it")
        if key:
            # The click's own token first, so that the next is the key's.
            self.assertIsNotNone(self.launcher.wait_for_token(after=seen))
            seen = self.launcher.tokens()
            self.session.press(key)
        token = self.launcher.wait_for_token(after=seen)
        self.assertIsNotNone(token, "mutter gave the launcher no token for the user's input")
        return token

    def program_focus(self) -> list[bool]:
        return self.session.windows_of("quenvar")

    def activate(self, platform_data: dict[str, GLib.Variant]) -> None:
        self.bus.call(NAME, APPLICATION, "Activate", "(a{sv})", (platform_data,))

    def test_the_launchers_token_brings_the_window_to_the_front(self) -> None:
        # Under either name the desktop-entry standard gives it; from a click, and from a key
        # (Return in a launcher's list).
        for name, key in [("activation-token", None), ("desktop-startup-id", None),
                          ("activation-token", "Return")]:
            with self.subTest(name=name, key=key):
                token = self.use_the_launcher(key)
                self.activate({name: GLib.Variant("s", token)})
                wait_until(lambda: self.program_focus() == [True],
                           "the program's window to take the keyboard focus")
                wait_until(lambda: not self.launcher.focused(), "the launcher to lose it")

    def test_without_a_token_of_the_users_input_the_launcher_keeps_the_focus(self) -> None:
        """What makes the test above mean something: with no token the window does not take the
        focus, and mutter refuses one it never gave."""
        for case, platform_data in [
                ("no token", {}),
                ("a made-up token", {"activation-token": GLib.Variant("s", "quenvar-made-up")})]:
            with self.subTest(case):
                self.use_the_launcher()
                changes = self.launcher.focus_changes()
                self.activate(platform_data)
                time.sleep(1.0)  # ample for mutter to answer a request it would grant
                self.assertEqual(self.launcher.focus_changes(), changes,
                                 "the launcher lost the focus")
                self.assertEqual(self.program_focus(), [False])


if __name__ == "__main__":
    unittest.main()
