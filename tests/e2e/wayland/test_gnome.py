"""`quenvar --global-keys` on GNOME Shell 48 (headless), the real desktop: the keys bound through
the desktop portal's GlobalShortcuts, GNOME's question "Add Keyboard Shortcuts" answered by keys
as a user would, and the Start key (Ctrl+Shift+F10) and the Stop key (Shift+Esc) starting and
stopping runs while the probe's window has the keyboard focus. The desktop keeps the choice for
the program's application id: the next start binds the same keys without a question. A cancelled
question leaves the keys to the program's window.

Skipped where no gnome-shell 48 or later is installed (Debian 12 has 43, whose portal backend
offers no global shortcuts): the tests' Debian 13 root brings it (tests/debian13).

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest -v tests/e2e/wayland/test_gnome.py
"""

from __future__ import annotations

import re
import signal
import subprocess
import tempfile
import unittest

from clicktests import QUENVAR, count_text
from clickchecks import ClickChecks
from gnomesession import GnomeSession, gnome_shell_version
from quenvar_driver import WaylandQuenvarWindow
from screenreader import turn_on_accessibility
from session import wait_until

# Clear of the top-left corner, where mutter puts windows when the backdrop leaves no free place,
# and of the middle, where the questions show.
PROBE_WINDOW = (860, 650, 150, 110)

IN_FORCE = "Keys from any window: "
IN_WINDOW_ONLY = "so they work only in its window: F10 starts a run, F11 and Esc stop it."
CANCELLED = re.compile("The desktop's request for Quenvar's Start and Stop keys "
                       f"(was declined|ended without keys), {re.escape(IN_WINDOW_ONLY)}")
# The keys asked for, in the desktop's words (GNOME 48.7: "Press <Shift><Control>F10").
BOUND = re.compile(r"Keys from any window: "
                   r"Start clicking: (?=[^;]*Shift)(?=[^;]*Control)[^;]*F10; "
                   r"Stop clicking: (?=[^;]*Shift)[^;]*Escape\.")


class GnomeGlobalKeysTest(ClickChecks, unittest.TestCase):

    def setUp(self) -> None:
        version = gnome_shell_version()
        if version is None:
            self.skipTest("gnome-shell is not installed")
        if version < (48,):
            self.skipTest(f"GNOME Shell {version[0]}'s portal backend offers no global shortcuts")
        self.session = GnomeSession()
        self.session.__enter__()
        self.addCleanup(self.session.close)
        # The count as a screen reader reads it: the program's own view of the run.
        turn_on_accessibility(self.session.env)
        self.probe = self.session.probe(window=PROBE_WINDOW)

    def start(self, first: bool) -> WaylandQuenvarWindow:
        """Starts the program with the global keys; on the first start the user shares the
        pointer (and the desktop remembers it) and adds the keys GNOME asks about."""
        def answer() -> None:
            if first:
                self.session.answer_portal(share=True)
                self.session.answer_shortcuts_question(add=True)

        self.session.forget_program_windows()
        app = WaylandQuenvarWindow(self.session, [str(QUENVAR), "--global-keys"],
                                   stdout=subprocess.DEVNULL, before_window=answer)
        wait_until(lambda: IN_FORCE in app.stderr(), "the program to name its keys", 20)
        return app

    def rest_on_probe(self) -> None:
        """Rests the pointer on the probe, once the probe knows it is there: mutter delivers a
        button to a window only after the pointer has entered it."""
        self.probe.forget_pointer()
        x, y, width, height = PROBE_WINDOW
        self.session.point_at(x + width // 2, y + height // 2)
        self.assertTrue(self.probe.wait_for_pointer(), "the pointer never entered the probe")

    def stop_by_key(self) -> None:
        """Shift+Esc from the probe's window stops the run: no more clicks, the probe keeps the
        focus, and the program's count is the clicks the probe saw."""
        self.assertTrue(self.probe.focused(), "the probe lost the focus during the run")
        self.session.press("shift+Escape")
        self.assert_no_more_presses(self.probe, quiet=0.5)
        self.assertTrue(self.probe.focused(), "the Stop key took the focus from the probe")
        self.assertEqual(count_text(self.session), str(len(self.probe.times("press"))))

    def test_the_keys_stop_and_start_runs_from_another_window_on_each_start(self) -> None:
        for start in (1, 2):
            with self.subTest(start=start):
                app = self.start(first=start == 1)
                self.assertEqual(self.session.shortcuts_questions(), [],
                                 "a question about keys the desktop has kept")
                self.assertRegex(app.stderr(), BOUND)

                # Started in the window, as the user does first; the clicks give the probe the
                # focus (mutter gives it to the window clicked).
                self.rest_on_probe()
                self.probe.clear()
                app.enter_interval("100")
                app.press("F10")
                self.wait_for_presses(self.probe, 3)
                wait_until(self.probe.focused, "the clicks to give the probe the focus")
                self.stop_by_key()

                # Started and stopped again, the focus on the probe all along.
                self.probe.clear()
                self.session.press("ctrl+shift+F10")
                self.wait_for_presses(self.probe, 3)
                self.stop_by_key()

                app.process.send_signal(signal.SIGTERM)
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_a_cancelled_question_is_said_and_only_the_window_keys_work(self) -> None:
        stderr = tempfile.TemporaryFile("w+")
        self.addCleanup(stderr.close)

        def said() -> str:
            stderr.seek(0)
            return stderr.read()

        def answer() -> None:
            self.session.answer_portal(share=True)
            self.session.answer_shortcuts_question(add=False)
            # The program's warning box, over its window, takes the keyboard: its OK closes it.
            wait_until(lambda: IN_WINDOW_ONLY in said(), "the program to say why", 20)
            wait_until(lambda: sorted(self.session.windows_of("quenvar")) == [False, True],
                       "the warning box to take the keyboard focus")
            self.session.press("Return")
            wait_until(lambda: self.session.windows_of("quenvar") == [True],
                       "the warning box to close")

        self.session.forget_program_windows()
        app = WaylandQuenvarWindow(self.session, [str(QUENVAR), "--global-keys"],
                                   stdout=subprocess.DEVNULL, stderr=stderr, before_window=answer)
        self.assertRegex(said(), CANCELLED)
        self.rest_on_probe()
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(self.probe, 3)
        wait_until(self.probe.focused, "the clicks to give the probe the focus")
        before = len(self.probe.times("press"))
        self.session.press("shift+Escape")
        self.wait_for_presses(self.probe, before + 3)  # the run goes on
        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_for_exit(), 0, said())


if __name__ == "__main__":
    unittest.main()
