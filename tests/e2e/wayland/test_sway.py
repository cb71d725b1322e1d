"""The Linux program on sway (wlroots): clicking through the wlroots virtual pointer, and, where
the compositor offers no Wayland way to click, through XWayland with a notice, or not at all.

Run by ctest, or by hand from the repository with Debian's Python (as root, the tests run sway
as an ordinary user they make, quenvar-test):
    /usr/bin/python3 -B -m unittest -v tests/e2e/wayland/test_sway.py
"""

from __future__ import annotations

import signal
import subprocess
import unittest

from clicktests import PROBE_WINDOW, QUENVAR, WaylandClickTests
from clickchecks import ClickChecks
from quenvar_driver import TITLE, WaylandQuenvarWindow
from session import wait_until
from sessionbus import Bus, BusError
from swaysession import SwaySession
from xsession import find_probe

# The program's boxes carry its title: its file name, first letter kept.
BOX_TITLE = "quenvar"


class SwayClickTest(WaylandClickTests, unittest.TestCase):
    """sway without XWayland: clicks can only have come through the virtual pointer."""

    def make_session(self) -> SwaySession:
        return SwaySession()


class SwayWithoutWaylandPathTest(unittest.TestCase):
    """sway as a compositor that offers none of the Wayland ways to click: its virtual pointer
    hidden from the program (the tests' own windows and tools still see it)."""

    def start(self, session: SwaySession) -> subprocess.Popen:
        env = session.hide_globals("zwlr_virtual_pointer_manager_v1")
        return session.spawn([str(QUENVAR)], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def test_with_xwayland_it_tells_the_user_then_clicks_x11_windows_only(self) -> None:
        with SwaySession(xwayland=True) as session:
            app = self.start(session)
            # The notice comes in a box of the program's own, over its window, which waits
            # inactive until the box is answered.
            session.wait_for_window(BOX_TITLE, focused=True)
            self.assertEqual(sorted(w.title for w in session.windows()),
                             sorted([BOX_TITLE, TITLE]))
            session.press("Return")
            x_probe = session.start_probe([str(find_probe())])
            session.wait_for_window(TITLE, focused=True)
            with x_probe, session.probe(window=PROBE_WINDOW) as wayland_probe:
                x, y, width, height = PROBE_WINDOW
                session.point_at(x + width // 2, y + height // 2)
                session.press("Tab", "Tab", "Tab")
                session.type("100")
                session.press("F10")
                # XTest clicks as the X server sees them, wherever they land.
                self.assertTrue(x_probe.wait_for_count("release", 5),
                                f"{len(x_probe.times('press'))} clicks reached X11")
                session.press("F12")
                self.assertEqual(app.wait(15), 0)
                self.assertEqual(wayland_probe.times("press"), [],
                                 "a click reached a native Wayland window")
            notice = app.stderr.read()
            self.assertEqual(notice.count("only the windows of X11 programs"), 1, notice)
            self.assertIn("no way to click", notice)

    def test_a_signal_during_the_notice_ends_the_program(self) -> None:
        with SwaySession(xwayland=True) as session:
            app = self.start(session)
            session.wait_for_window(BOX_TITLE, focused=True)
            app.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait(15), 0)
            self.assertNotIn(TITLE, [w.title for w in session.windows()])

    def test_without_xwayland_it_says_why_and_exits_with_code_1(self) -> None:
        with SwaySession(xwayland=False) as session:
            app = self.start(session)
            session.wait_for_window(BOX_TITLE, focused=True)  # the error box
            session.press("Return")
            self.assertEqual(app.wait(15), 1)
            error = app.stderr.read()
            self.assertIn("no way to click", error)
            self.assertIn("No X display", error)


class SwayKeyBindingTest(ClickChecks, unittest.TestCase):
    """sway gives programs no keys while their window lacks the focus; its user binds one to
    `quenvar --stop` in its configuration instead. sway runs that command as its own user, which
    the program under test runs as too, as in a real session."""

    KEY = "shift+Escape"

    def test_a_key_bound_in_sway_stops_the_run_without_the_focus(self) -> None:
        binding = f"bindsym --no-repeat Shift+Escape exec {QUENVAR} --stop\n"
        with SwaySession(config=binding) as session:
            user = session.user
            as_user = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                       "--init-groups"] if user else []
            app = WaylandQuenvarWindow(session, [*as_user, str(QUENVAR)],
                                       env={**session.env, "HOME": str(session.runtime_dir)},
                                       stdout=subprocess.DEVNULL)
            bus = Bus(session.env["DBUS_SESSION_BUS_ADDRESS"])
            self.addCleanup(bus.close)
            wait_until(lambda: bus.copies(), "the program to be on the session bus")
            probe = session.probe(window=PROBE_WINDOW)
            x, y, width, height = PROBE_WINDOW
            session.point_at(x + width // 2, y + height // 2)
            app.enter_interval("100")
            app.press("F10")
            self.wait_for_presses(probe, 3)
            # The window leaves the screen and the focus with its workspace; the clicks go on
            # landing on the probe, which stays above every workspace.
            session.swaymsg("workspace", "2")
            wait_until(lambda: not session.wait_for_window(TITLE).focused,
                       "the program's window to lose the focus")
            self.wait_for_presses(probe, len(probe.times("press")) + 2)

            if user:
                # Another user's command changes nothing.
                with self.assertRaises(BusError) as refused:
                    bus.action(bus.copies()[0], "stop")
                self.assertEqual(refused.exception.name,
                                 "org.freedesktop.DBus.Error.AccessDenied")
                self.wait_for_presses(probe, len(probe.times("press")) + 2)

            session.press(self.KEY)
            # sway starts the command and goes on: the run stops once the command has told it.
            copy = bus.copies()[0]
            wait_until(lambda: not bus.state(copy)["Active"], "the bound command to stop the run")
            self.assert_no_more_presses(probe, quiet=0.6)
            self.assertFalse(session.wait_for_window(TITLE).focused)
            self.assertTrue(app.running())


class SwayGlobalKeysTest(unittest.TestCase):
    """--global-keys on sway, which gives programs no keys: one line says what to bind, in a box
    over the window, and the window works on."""

    def test_it_says_what_to_bind_in_sway_and_runs_on(self) -> None:
        with SwaySession() as session:
            app = session.spawn([str(QUENVAR), "--global-keys"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            session.wait_for_window(BOX_TITLE, focused=True)
            session.press("Return")
            session.wait_for_window(TITLE, focused=True)
            session.press("F12")
            self.assertEqual(app.wait(15), 0)
            said = [line for line in app.stderr.read().splitlines()
                    if line.startswith("quenvar:")]
            # A portal whose global shortcuts no backend here serves (Debian 13 with GNOME's
            # backend installed) says why first, on the same line.
            self.assertEqual(len(said), 1, said)
            self.assertTrue(said[0].endswith(
                "sway gives programs no keys of their own: add `bindsym --no-repeat "
                "Ctrl+Shift+F10 exec quenvar --start` and `bindsym --no-repeat Shift+Escape exec "
                "quenvar --stop` to its configuration."), said)


if __name__ == "__main__":
    unittest.main()
