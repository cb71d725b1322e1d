"""`quenvar --global-keys` on X11: the Start and Stop keys from another window, through the X key
grab where no portal offers global shortcuts, and through the desktop portal's GlobalShortcuts
where one does (a stand-in, tests/tools/standin_shortcuts_portal.py, on the session's own bus).
Each test has a private Xvfb and a private D-Bus session that starts no services on demand.

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest -v tests/e2e/x11/test_global_keys.py
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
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
from quenvar_driver import QuenvarWindow  # noqa: E402
from sessionbus import start_open_bus  # noqa: E402
from standin import StandinProcess  # noqa: E402
from xsession import XSession, wait_until  # noqa: E402

QUENVAR = Path(os.environ.get("QUENVAR", REPO / "build" / "linux" / "quenvar"))
STANDIN = REPO / "tests" / "tools" / "standin_shortcuts_portal.py"
GRABBER = REPO / "tests" / "tools" / "key_grabber.py"
APP_ID = "org.quenvar.Quenvar"

REST_AREA = (1000, 800, 200, 200)  # the probe's window, away from the program's
LOCK_MASK, MOD2_MASK = 1 << 1, 1 << 4  # Caps Lock; Num Lock in Xvfb's modifier map
IN_FORCE = "Keys from any window: Start clicking: Ctrl+Shift+F10; Stop clicking: Shift+Esc."
IN_WINDOW_ONLY = "so they work only in its window: F10 starts a run, F11 and Esc stop it."
SETTINGS = "^クリックの設定$"  # the settings dialog's title, and its boxes'

class StandinShortcutsPortal(StandinProcess):
    """The stand-in portal on the session's bus, and the calls it has seen."""

    def __init__(self, session: XSession, *args: str):
        super().__init__(session, STANDIN, *args)

    def activate(self, shortcut: str) -> None:
        """The user pressed the key the desktop holds for this shortcut."""
        self.send(f"activate {shortcut}")

    def change(self, shortcut: str, trigger: str) -> None:
        """The user gave the shortcut another key in the desktop's settings."""
        self.send(f"change {shortcut}={trigger}")

    def remove(self, shortcut: str) -> None:
        """The user took the shortcut's key away in the desktop's settings."""
        self.send(f"remove {shortcut}")


class GlobalKeysTestCase(ClickChecks, unittest.TestCase):
    """An Xvfb without a window manager, its own D-Bus session, and the probe's window, where
    the pointer rests and which the tests give the keyboard focus."""

    def setUp(self) -> None:
        self.session = XSession()
        self.session.__enter__()
        self.addCleanup(self.session.close)
        for name in ("QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "SWAYSOCK"):
            self.session.env.pop(name, None)
        # Settings of the test's own, at first none: the user's would change which keys are taken.
        self.config_home = Path(self.enterContext(
            tempfile.TemporaryDirectory(prefix="quenvar-config-")))
        self.session.env["XDG_CONFIG_HOME"] = str(self.config_home)
        self._start_bus()
        self.probe = self.session.probe(windows=[REST_AREA])
        x, y, width, height = REST_AREA
        self.session.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
        self.probe_window = self.session.wait_for_window("^click-probe$")

    def _start_bus(self) -> None:
        folder = tempfile.mkdtemp(prefix="quenvar-bus-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        self.session.env["DBUS_SESSION_BUS_ADDRESS"] = start_open_bus(
            self.session, "session", f"unix:dir={folder}", Path(folder) / "session.conf")

    def start(self, focus: bool = True, **env: str) -> QuenvarWindow:
        return QuenvarWindow(self.session, [str(QUENVAR), "--global-keys"], focus=focus,
                             env={**self.session.env, **env}, stdout=subprocess.DEVNULL)

    def portal(self, *args: str) -> StandinShortcutsPortal:
        portal = StandinShortcutsPortal(self.session, *args)
        self.addCleanup(portal.stop)
        return portal

    def wait_until_said(self, app: QuenvarWindow, sentence: str) -> None:
        wait_until(lambda: sentence in app.stderr(), f"the program to say {sentence!r}", 20)

    def focus(self, window: str) -> None:
        self.session.xdotool("windowfocus", "--sync", window)

    def answer_warning_box(self, app: QuenvarWindow) -> None:
        """Presses OK on the warning box and gives the focus back to the program's window."""
        box = self.session.wait_for_window("^Quenvar$")
        self.focus(box)
        self.session.xdotool("key", "Return")
        wait_until(lambda: box not in self.session.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Quenvar$"], check=False).stdout
            .split(), "the box to close")
        self.focus(app.window)

    def run_from_outside(self, start: Callable[[], None], stop: Callable[[], None]) -> None:
        """Starts a run, sees it click, stops it and sees it stop, while the probe's window has
        the focus and keeps it."""
        self.focus(self.probe_window)
        before = len(self.probe.times("press"))
        start()
        self.wait_for_presses(self.probe, before + 3)
        stop()
        self.assert_no_more_presses(self.probe, quiet=0.4)
        self.assertEqual(self.session.xdotool("getwindowfocus"), self.probe_window)

    def run_by_window_keys(self, app: QuenvarWindow) -> None:
        """Starts a run with F10 and stops it with Esc in the window, which has the focus: the
        window's own keys, whatever became of those from outside."""
        app.enter_interval("100")
        before = len(self.probe.times("press"))
        app.press("F10")
        self.wait_for_presses(self.probe, before + 3)
        app.press("Escape")
        self.assert_no_more_presses(self.probe, quiet=0.4)

    def press(self, *keys: str) -> Callable[[], None]:
        return lambda: self.session.xdotool("key", *keys)

    def settings_windows(self) -> list[str]:
        return self.session.run(["xdotool", "search", "--onlyvisible", "--name", SETTINGS],
                                check=False).stdout.split()


class X11GrabTest(GlobalKeysTestCase):
    """No portal on the bus: the keys are grabbed on the root window."""

    def locks_on(self) -> dict[str, bool]:
        """The lock modifiers now in the server's state (Xvfb lights no Num Lock LED)."""
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x.XOpenDisplay(self.session.display.encode())
        window, child = ctypes.c_ulong(), ctypes.c_ulong()
        position = [ctypes.c_int() for _ in range(4)]
        mask = ctypes.c_uint()
        x.XQueryPointer(ctypes.c_void_p(display), ctypes.c_ulong(x.XDefaultRootWindow(display)),
                        ctypes.byref(window), ctypes.byref(child),
                        *(ctypes.byref(p) for p in position), ctypes.byref(mask))
        x.XCloseDisplay(display)
        return {"Caps": bool(mask.value & LOCK_MASK), "Num": bool(mask.value & MOD2_MASK)}

    def test_the_keys_start_and_stop_a_run_from_another_window_whatever_the_locks(self) -> None:
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        app.enter_interval("100")
        for locks in ((), ("Num_Lock",), ("Caps_Lock",), ("Num_Lock", "Caps_Lock")):
            with self.subTest(locks=locks):
                if locks:
                    self.session.xdotool("key", *locks)
                try:
                    self.assertEqual(self.locks_on(), {"Caps": "Caps_Lock" in locks,
                                                       "Num": "Num_Lock" in locks})
                    self.run_from_outside(self.press("ctrl+shift+F10"),
                                          self.press("shift+Escape"))
                finally:
                    if locks:
                        self.session.xdotool("key", *locks)
        self.focus(app.window)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_the_keys_follow_a_new_keyboard_mapping_and_a_scroll_lock_modifier(self) -> None:
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        app.enter_interval("100")
        # F10 moves to another key, as a new layout would move it: the grab must follow it.
        codes = {line.split("=")[1].split()[0]: line.split("=")[0].split()[1]
                 for line in self.session.run(["xmodmap", "-pke"]).stdout.splitlines()
                 if "=" in line and line.split("=")[1].split()[:1] in (["F9"], ["F10"])}
        self.session.run(["xmodmap", "-e", f"keycode {codes['F9']} = F10",
                          "-e", f"keycode {codes['F10']} = F9"])
        self.run_from_outside(self.press("ctrl+shift+F10"), self.press("shift+Escape"))
        # Where the keymap makes Scroll Lock a modifier, the keys work while it is set.
        self.session.run(["xmodmap", "-e", "add mod3 = Scroll_Lock"])
        self.session.xdotool("keydown", "Scroll_Lock")
        try:
            self.run_from_outside(self.press("ctrl+shift+F10"), self.press("shift+Escape"))
        finally:
            self.session.xdotool("keyup", "Scroll_Lock")
        self.focus(app.window)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_keys_chosen_in_the_dialog_are_taken_at_once_and_a_held_one_is_said_first(self) -> None:
        grabber = self.session.spawn(["/usr/bin/python3", "-B", str(GRABBER), "k", "control",
                                      "mod1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        self.assertEqual(grabber.stdout.readline().strip(), "ready")
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        app.enter_interval("100")
        settings = self.config_home / "quenvar" / "quenvar.conf"

        def choose_toggle(key: str) -> None:
            app.press("alt+w", "alt+e", "ctrl+a")
            self.session.xdotool("type", key)
            app.press("Return")

        app.press("shift+Tab")  # from the interval field, whose own menu the Menu key opens
        dialog = app.open_settings()
        choose_toggle("Ctrl+Alt+K")
        # Said over the dialog, which stays open, before anything is saved.
        wait_until(lambda: len(self.settings_windows()) == 2, "the box that says the key is taken")
        self.assertFalse(settings.exists())
        app.press("Return")
        self.session.xdotool("windowfocus", "--sync", dialog)
        choose_toggle("Ctrl+Alt+J")
        wait_until(lambda: settings.exists(), "the settings to be saved")
        self.assertIn("ToggleKey=Ctrl+Alt+J\n", settings.read_text())
        self.wait_until_said(app, "Keys from any window: Start or stop clicking: Ctrl+Alt+J.")
        # One key starts and stops, from another window, and Ctrl+Shift+F10 is given back.
        self.run_from_outside(self.press("ctrl+alt+j"), self.press("ctrl+alt+j"))
        self.session.xdotool("key", "ctrl+shift+F10")
        self.assert_no_more_presses(self.probe, quiet=0.5)
        grabber.stdin.close()

    def test_a_start_key_held_down_starts_once(self) -> None:
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        app.enter_interval("100")
        self.focus(self.probe_window)
        # The server repeats a held key after 660 ms, every 40 ms; each repeat taken for a press
        # would start the run afresh, its count from 0.
        self.session.xdotool("keydown", "ctrl+shift+F10")
        try:
            self.wait_for_presses(self.probe, 15)
        finally:
            self.session.xdotool("keyup", "ctrl+shift+F10", "key", "shift+Escape")
        self.assert_no_more_presses(self.probe, quiet=0.4)
        self.focus(app.window)
        self.assertGreaterEqual(int(app.count_text("edtClick")), 15)

    def test_a_key_another_program_holds_is_named_and_the_window_keys_work_on(self) -> None:
        grabber = self.session.spawn(["/usr/bin/python3", "-B", str(GRABBER), "Escape", "shift"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.assertEqual(grabber.stdout.readline().strip(), "ready")
        app = self.start(focus=False)
        self.wait_until_said(app, "Shift+Esc is taken by another program, so it cannot stop a run "
                             "from outside Quenvar's window; F11 and Esc still do in the window.")
        self.wait_until_said(app, "Keys from any window: Start clicking: Ctrl+Shift+F10.")
        self.answer_warning_box(app)
        app.enter_interval("100")
        for stop_key in ("F11", "Escape"):
            with self.subTest(stop=stop_key):
                self.focus(self.probe_window)
                before = len(self.probe.times("press"))
                self.session.xdotool("key", "ctrl+shift+F10")
                self.wait_for_presses(self.probe, before + 3)
                self.focus(app.window)
                app.press(stop_key)
                self.assert_no_more_presses(self.probe, quiet=0.4)


class PortalKeysTest(GlobalKeysTestCase):
    """A portal that offers global shortcuts is used, on X11 too, and no key is grabbed."""

    def test_the_keys_bound_start_and_stop_a_run_and_the_next_start_binds_again(self) -> None:
        portal = self.portal("--bind", "grant")
        for start in (1, 2):
            with self.subTest(start=start):
                app = self.start()
                self.wait_until_said(app, IN_FORCE)
                register = portal.wait_for("Register", start)[-1]
                self.assertEqual((register["app_id"], register["first"]), (APP_ID, True))
                bind = portal.wait_for("BindShortcuts", start)[-1]
                self.assertEqual(bind["app_id"], APP_ID)
                self.assertEqual(bind["shortcuts"], [
                    ["start", {"description": "Start clicking", "preferred_trigger":
                               "CTRL+SHIFT+F10"}],
                    ["stop", {"description": "Stop clicking", "preferred_trigger":
                              "SHIFT+Escape"}]])
                # The desktop keeps the choice for the application id: the same on each start.
                self.assertEqual(bind["asked"], start == 1)
                app.enter_interval("100")

                def stop_by_portal_only() -> None:
                    before = len(self.probe.times("press"))
                    self.session.xdotool("key", "shift+Escape")  # no grab of its own
                    self.wait_for_presses(self.probe, before + 2)
                    portal.activate("stop")

                self.run_from_outside(lambda: portal.activate("start"), stop_by_portal_only)
                app.process.terminate()
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_the_keys_named_are_those_the_desktop_gave(self) -> None:
        # GNOME 48.0 answers 2 where it bound the keys; the user may have chosen others.
        for mode in ("grant", "gnome48"):
            with self.subTest(bind=mode):
                portal = self.portal("--bind", mode, "--trigger", "stop=Ctrl+Alt+S")
                app = self.start()
                self.wait_until_said(app, "Keys from any window: Start clicking: Ctrl+Shift+F10; "
                                     "Stop clicking: Ctrl+Alt+S.")
                app.enter_interval("100")
                self.run_from_outside(lambda: portal.activate("start"),
                                      lambda: portal.activate("stop"))
                portal.change("start", "Ctrl+Alt+R")  # in the desktop's settings, later
                self.wait_until_said(app, "Keys from any window: Start clicking: Ctrl+Alt+R; "
                                     "Stop clicking: Ctrl+Alt+S.")
                app.process.terminate()
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())
                portal.stop()

    def test_keys_the_desktop_takes_away_are_said_down_to_the_last(self) -> None:
        portal = self.portal("--bind", "grant")
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        portal.remove("start")  # in the desktop's settings, later
        self.wait_until_said(app, "Keys from any window: Stop clicking: Shift+Esc.")
        portal.remove("stop")
        self.wait_until_said(app, "The desktop no longer holds Quenvar's Start and Stop keys, "
                             f"{IN_WINDOW_ONLY}")
        self.answer_warning_box(app)
        self.assertNotIn("Keys from any window:.", app.stderr())
        self.run_by_window_keys(app)

    def test_a_bind_the_portal_fails_is_said_and_the_keys_are_grabbed_instead(self) -> None:
        # A portal may list global shortcuts that no backend of the desktop can serve.
        self.portal("--bind", "fail")
        app = self.start()
        self.wait_until_said(app, "The desktop portal failed BindShortcuts: Could not register the "
                             "shortcuts. Quenvar takes the keys from the X server instead.")
        self.wait_until_said(app, IN_FORCE)
        app.enter_interval("100")
        self.run_from_outside(self.press("ctrl+shift+F10"), self.press("shift+Escape"))

    def test_the_portal_going_away_is_said_during_the_question_and_after_the_bind(self) -> None:
        # During the question: no five-minute wait, and the X server serves the keys instead.
        portal = self.portal("--bind", "wait")
        app = self.start()
        portal.wait_for("BindShortcuts")
        portal.stop()
        self.wait_until_said(app, "The desktop portal ended while Quenvar waited for "
                             "BindShortcuts. Quenvar takes the keys from the X server instead.")
        self.wait_until_said(app, IN_FORCE)
        app.process.terminate()
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())
        # After the bind: the keys are gone with it, and the user hears so at once.
        portal = self.portal("--bind", "grant")
        app = self.start(focus=False)
        self.wait_until_said(app, IN_FORCE)
        portal.stop()
        self.wait_until_said(app, "The desktop portal, which held Quenvar's Start and Stop keys, "
                             f"has ended, {IN_WINDOW_ONLY}")
        self.answer_warning_box(app)
        app.process.terminate()
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_a_portal_without_the_registry_binds_the_keys_all_the_same(self) -> None:
        # Debian 12's portal (1.16) has no registry: it takes the id it finds, here none.
        portal = self.portal("--no-registry")
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        self.assertEqual(portal.wait_for("BindShortcuts")[0]["app_id"], "")
        app.enter_interval("100")
        self.run_from_outside(lambda: portal.activate("start"), lambda: portal.activate("stop"))

    def test_a_declined_bind_is_said_and_the_window_keys_work_on(self) -> None:
        request = "The desktop's request for Quenvar's Start and Stop keys"
        for mode, sentence in (
                ("decline", f"{request} was declined, {IN_WINDOW_ONLY}"),
                ("cancel", f"{request} ended without keys, {IN_WINDOW_ONLY}"),
):
            with self.subTest(bind=mode):
                portal = self.portal("--bind", mode)
                app = self.start(focus=False)
                self.wait_until_said(app, sentence)
                self.answer_warning_box(app)
                self.run_by_window_keys(app)
                app.process.terminate()
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())
                portal.stop()

    def test_keys_the_desktop_holds_are_not_chosen_in_the_dialog_on_x11_either(self) -> None:
        # A key typed there would be saved, and the desktop would never hear of it.
        self.portal("--bind", "grant")
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        settings = self.config_home / "quenvar" / "quenvar.conf"
        app.open_settings()
        app.press("alt+w", "alt+e", "ctrl+a")
        self.session.xdotool("type", "Ctrl+Alt+J")
        app.press("Return")
        wait_until(lambda: settings.exists(), "the settings to be saved")
        saved = settings.read_text()
        self.assertIn("GlobalKeys=true\n", saved)
        self.assertNotIn("Ctrl+Alt+J", saved)

    def test_the_desktops_own_dialog_for_the_keys_is_offered_from_the_portals_version_2(self) \
            -> None:
        # Alt+S is the button's access letter: where there is no button it does nothing. The
        # dialog opens on the session the keys were bound on, with no window or token to give.
        for version, bind, offered in ((1, "grant", False), (2, "decline", False),
                                       (2, "grant", True)):
            with self.subTest(version=version, bind=bind):
                portal = self.portal("--version", str(version), "--bind", bind)
                app = self.start(focus=bind == "grant")
                try:
                    self.check_desktop_dialog(app, portal, bind, offered)
                finally:  # the next case starts alone
                    app.process.terminate()
                    portal.stop()
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def check_desktop_dialog(self, app: QuenvarWindow, portal: StandinShortcutsPortal, bind: str,
                             offered: bool) -> None:
        if bind == "grant":
            self.wait_until_said(app, IN_FORCE)
        else:
            self.answer_warning_box(app)
        bound_on = portal.wait_for("BindShortcuts")[0]["session"]
        app.open_settings()
        # Qt clicks a button by its access letter once it has shown it pressed (0.1 s).
        app.press("alt+s")
        time.sleep(0.5)
        app.press("Escape")
        wait_until(lambda: not self.settings_windows(), "the dialog to close")
        time.sleep(0.5)  # time for a late call, or a second one, to come
        self.assertEqual([(call["session"], call["by_owner"], call["parent_window"],
                           call["options"]) for call in portal.calls("ConfigureShortcuts")],
                         [(bound_on, True, "", {})] if offered else [])

    def test_a_desktop_dialog_that_fails_is_said_over_the_settings_dialog(self) -> None:
        self.portal("--version", "2", "--configure", "fail")
        app = self.start()
        self.wait_until_said(app, IN_FORCE)
        dialog = app.open_settings()
        app.press("alt+s")
        self.wait_until_said(app, "The desktop portal failed ConfigureShortcuts: No shortcuts "
                             "dialog available.")
        wait_until(lambda: len(self.settings_windows()) == 2, "the box that says so")
        box = next(window for window in self.settings_windows() if window != dialog)
        wait_until(lambda: self.session.xdotool("getwindowfocus") == box, "the box's focus")
        app.press("Return")
        wait_until(lambda: self.settings_windows() == [dialog], "the box to close")
        self.focus(dialog)
        app.press("Escape")
        wait_until(lambda: not self.settings_windows(), "the dialog to close")

    def test_plasma_is_asked_through_the_portal_from_6_4_on(self) -> None:
        # Plasma 6.0-6.3 would open System Settings at every bind: the X11 grab serves there.
        for version, through_portal in (("6.3.6", False), ("6.4.0", True)):
            with self.subTest(kwin=version):
                portal = self.portal("--kwin-version", version)
                app = self.start(XDG_CURRENT_DESKTOP="KDE")
                self.wait_until_said(app, IN_FORCE)
                app.enter_interval("100")
                if through_portal:
                    portal.wait_for("BindShortcuts")
                    self.run_from_outside(lambda: portal.activate("start"),
                                          lambda: portal.activate("stop"))
                else:
                    self.run_from_outside(self.press("ctrl+shift+F10"),
                                          self.press("shift+Escape"))
                    self.assertEqual(portal.calls("Register") + portal.calls("BindShortcuts"),
                                     [])
                app.process.terminate()
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())
                portal.stop()


if __name__ == "__main__":
    unittest.main()
