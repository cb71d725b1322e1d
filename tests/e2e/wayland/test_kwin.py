"""The Linux program on KWin (KDE Plasma), installed as a package installs it: KWin offers its fake
input only to a program whose desktop entry names it, so the tests run the installed program with
its installed desktop entry, or without the entry to see what a user without it gets.

Run by ctest, or by hand from the repository with Debian's Python after a build:
    /usr/bin/python3 -B -m unittest -v tests/e2e/wayland/test_kwin.py
$QUENVAR_BUILD names the build to install (build/linux by default), or $QUENVAR_INSTALLED_PREFIX
where the program is installed already (/usr, from the .deb); $KWIN_FAKE_INPUT,
$WAYLAND_CLICK_PROBE and $CLICK_PROBE the test tools.
"""

from __future__ import annotations

import configparser
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from clicktests import DESIGN_SIZE, PROBE_WINDOW, REPO, WaylandClickTests
from clickchecks import ClickChecks  # the folder is on the path once clicktests is in
from kwinsession import KWinSession, install_build
from quenvar_driver import TITLE, WaylandQuenvarWindow
from session import wait_until
from xsession import find_probe

BUILD = Path(os.environ.get("QUENVAR_BUILD", REPO / "build" / "linux"))
INSTALLED_PREFIX = os.environ.get("QUENVAR_INSTALLED_PREFIX")
APP_ID = "org.quenvar.Quenvar"


class InstalledProgram:
    """The program as a package installs it, in `prefix`: the program in bin/, its desktop entry,
    whose Exec= names that program, in share/applications, its icons in share/icons. The build is
    installed into a prefix of the test class's own (kwinsession.install_build), unless
    $QUENVAR_INSTALLED_PREFIX names where it is installed."""

    prefix = Path()

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        if INSTALLED_PREFIX:
            cls.prefix = Path(INSTALLED_PREFIX)
            cls.program = cls.prefix / "bin" / "quenvar"
            return
        cls.prefix = Path(tempfile.mkdtemp(prefix="quenvar-prefix-"))
        cls.addClassCleanup(shutil.rmtree, cls.prefix, ignore_errors=True)
        cls.program = install_build(BUILD, cls.prefix)


class KWinClickTest(InstalledProgram, WaylandClickTests, unittest.TestCase):
    """KWin finds the installed desktop entry, so it offers the program its fake input; with no
    XWayland, clicks can only have come through that."""

    def make_session(self) -> KWinSession:
        return KWinSession(data_dirs=[self.prefix / "share"])

    def test_window_is_tied_to_its_desktop_entry(self) -> None:
        # KWin takes a Wayland window's icon and name from the entry its app id names.
        app = self.start()
        self.assertEqual(app.window.desktop_file, APP_ID)
        self.assertEqual(app.client_size(), DESIGN_SIZE)


class KWinDesktopActionTest(InstalledProgram, ClickChecks, unittest.TestCase):
    """The installed entry's Start and Stop actions, which Plasma's task manager offers on a right
    click and its Shortcuts settings bind to keys: their commands, run as Plasma runs them, start
    and stop the run of the installed program."""

    def action_command(self, action: str) -> list[str]:
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str  # keys are case-sensitive
        entry.read(self.prefix / "share" / "applications" / f"{APP_ID}.desktop",
                   encoding="utf-8")
        return shlex.split(entry[f"Desktop Action {action}"]["Exec"])

    def test_the_entrys_start_and_stop_actions_start_and_stop_the_run(self) -> None:
        session = self.enterContext(KWinSession(data_dirs=[self.prefix / "share"]))
        probe = session.probe(window=PROBE_WINDOW)
        x, y, width, height = PROBE_WINDOW
        session.point_at(x + width // 2, y + height // 2)
        app = WaylandQuenvarWindow(session, [str(self.program)], stdout=subprocess.DEVNULL)
        app.enter_interval("100")

        start, stop = self.action_command("start"), self.action_command("stop")
        self.assertEqual((start, stop), ([str(self.program), "--start", "--open"],
                                         [str(self.program), "--stop"]))
        session.run(start)
        self.wait_for_presses(probe, 5)
        self.assert_spacing(probe, 100)
        session.run(stop)
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assertTrue(app.running())

    def test_the_entrys_start_opens_quenvar_and_starts_its_run_when_none_runs(self) -> None:
        session = self.enterContext(KWinSession(data_dirs=[self.prefix / "share"]))
        probe = session.probe(window=PROBE_WINDOW)
        x, y, width, height = PROBE_WINDOW
        session.point_at(x + width // 2, y + height // 2)
        opened = session.spawn(self.action_command("start"), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        # At the window's own interval, 2000 ms.
        self.wait_for_presses(probe, 2)
        session.run(self.action_command("stop"))
        self.assert_no_more_presses(probe, quiet=2.5)
        self.assertIsNone(opened.poll(), "the opened copy ended")


class KWinWithoutEntryTest(InstalledProgram, unittest.TestCase):
    """The same installed program, run from a folder no desktop entry names (the installed one
    may be in the system's, which KWin reads): KWin hides its fake input, the session has no
    desktop portal that could stand in, and the program says so."""

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        elsewhere = Path(tempfile.mkdtemp(prefix="quenvar-elsewhere-"))
        cls.addClassCleanup(shutil.rmtree, elsewhere)
        cls.program = Path(shutil.copy(cls.program, elsewhere))

    def start_session(self, xwayland: bool) -> KWinSession:
        session = KWinSession(xwayland=xwayland)
        session.__enter__()
        self.addCleanup(session.close)
        return session

    def start(self, session: KWinSession) -> subprocess.Popen:
        return session.spawn([str(self.program)], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def answer_box(self, session: KWinSession) -> None:
        """Waits for a message box of the program's to take the focus and presses its OK
        button."""
        # Before it, the program asks the desktop portal, which its question starts: here that
        # takes 5 to 8 s, and longer on a busy machine, before it answers it has no remote desktop.
        wait_until(lambda: any(w.desktop_file == APP_ID and w.title != TITLE and w.focused
                               for w in session.windows()),
                   "the program's message box to take the focus", timeout=60)
        session.press("Return")

    def test_without_an_x_display_it_says_it_cannot_click_and_exits_with_1(self) -> None:
        session = self.start_session(xwayland=False)
        process = self.start(session)
        self.answer_box(session)
        said = process.communicate(timeout=15)[1]
        self.assertEqual(process.returncode, 1, said)
        self.assertIn("KDE's fake input", said)
        self.assertIn("Nor can it click X11 programs through XWayland", said)

    def test_with_xwayland_it_warns_and_clicks_x11_windows_only(self) -> None:
        session = self.start_session(xwayland=True)
        wayland_probe = session.probe(window=PROBE_WINDOW)
        x11_probe = session.start_probe([str(find_probe())])
        x, y, width, height = PROBE_WINDOW
        session.point_at(x + width // 2, y + height // 2)
        process = self.start(session)
        self.answer_box(session)
        session.wait_for_window(TITLE, focused=True)
        session.press("Tab", "Tab", "Tab")
        session.type("100")
        session.press("F10")
        self.assertTrue(x11_probe.wait_for_count("release", 5),
                        f"X11 programs saw {len(x11_probe.times('release'))} of 5 clicks")
        session.press("F12")
        said = process.communicate(timeout=15)[1]
        self.assertEqual(process.returncode, 0, said)
        self.assertIn("reach only the windows of X11 programs", said)
        self.assertEqual(wayland_probe.events(button=None), [],
                         "XTest clicks reached a native Wayland window")


if __name__ == "__main__":
    unittest.main()
