"""The Linux program's side of the desktop portal's remote desktop, against a stand-in portal
(tests/tools/standin_portal.py) on sway with its virtual pointer hidden from the program: what it
asks the portal, what it keeps of the grant between starts, what it withdraws, how its window
waits meanwhile, and, with --global-keys, what it asks and holds when it cannot click. The real
portals (GNOME's, on mutter) are in test_mutter.py. And the settings dialog where the desktop owns
the keys, bound through the global shortcuts' stand-in (tests/tools/standin_shortcuts_portal.py).

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest -v tests/e2e/wayland/test_portal.py
"""

from __future__ import annotations

import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path
from typing import Callable

from clicktests import QUENVAR, REPO
from quenvar_driver import SETTINGS_TITLE, TITLE, WaylandQuenvarWindow
from screenreader import turn_on_accessibility, window_contents
from sessionbus import NAME, Bus
from standin import StandinProcess
from swaysession import SwaySession
from xsession import wait_until

STANDIN = REPO / "tests" / "tools" / "standin_portal.py"
SHORTCUTS_STANDIN = REPO / "tests" / "tools" / "standin_shortcuts_portal.py"
TOKEN_FILE = Path("quenvar") / "portal-restore-token"


class StandinPortal(StandinProcess):
    """The stand-in portal on a session's bus, and the calls it has seen."""

    def __init__(self, session: SwaySession, *args: str):
        super().__init__(session, STANDIN, *args)

    def grant(self) -> None:
        """Grants the question it holds open."""
        self.send("grant")

    def close(self) -> None:
        """Closes the latest session, as the desktop does on "stop sharing"."""
        self.send("close")

    def calls_for_keys(self) -> list[dict]:
        """What the program asked of the global shortcuts (with --shortcuts)."""
        return [*self.calls("Register"), *self.calls("BindShortcuts"),
                *[call for call in self.calls("CreateSession") if "app_id" in call]]


class PortalTestCase(unittest.TestCase):
    """sway with its virtual pointer hidden from the program, which therefore asks the portal,
    and a state folder of the test's own."""

    def setUp(self) -> None:
        self.session = SwaySession()
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.state = Path(tempfile.mkdtemp(prefix="quenvar-state-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.state)])
        self.env = {**self.session.hide_globals("zwlr_virtual_pointer_manager_v1"),
                    "XDG_STATE_HOME": str(self.state)}

    def portal(self, *args: str) -> StandinPortal:
        portal = StandinPortal(self.session, *args)
        self.addCleanup(portal.stop)
        return portal

    def start(self) -> WaylandQuenvarWindow:
        return WaylandQuenvarWindow(self.session, [str(QUENVAR)], env=self.env,
                                    stdout=subprocess.DEVNULL)

    def start_to_fail(self, *args: str) -> tuple[subprocess.Popen, Callable[[], str]]:
        """Starts the program where it cannot click, with these arguments, and returns it with
        what it said so far."""
        stderr = tempfile.TemporaryFile("w+")
        self.addCleanup(stderr.close)
        process = self.session.spawn([str(QUENVAR), *args], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=stderr)

        def said() -> str:
            stderr.seek(0)
            return stderr.read()

        return process, said

    def wait_for_error_box(self) -> None:
        """Waits for the error box, which has the focus once the program's window has gone."""
        self.session.wait_for_window("quenvar", focused=True)

    def answer_error_box(self, process: subprocess.Popen, said: Callable[[], str]) -> None:
        """Waits for the error box that says why, presses its OK, and sees exit code 1."""
        self.wait_for_error_box()
        self.session.press("Return")
        self.assertEqual(process.wait(15), 1, said())


class PortalClientTest(PortalTestCase):

    def click_twice_and_end(self, app: WaylandQuenvarWindow, portal: StandinPortal) -> None:
        """A run through the portal: two clicks, each a press then a release, and F12."""
        app.enter_interval("100")
        app.press("F10")
        buttons = portal.wait_for("NotifyPointerButton", 4)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())
        self.assertEqual([(b["button"], b["state"]) for b in buttons[:4]],
                         [(0x110, 1), (0x110, 0)] * 2)

    def test_version_2_keeps_each_grant_for_the_next_start(self) -> None:
        token_file = self.state / TOKEN_FILE
        for start, (given, kept) in enumerate([(None, "first-token"),
                                               ("first-token", "second-token")], 1):
            with self.subTest(start=start):
                portal = self.portal("--version", "2", "--token", kept)
                app = self.start()
                (selected,) = portal.wait_for("SelectDevices")
                self.assertEqual(selected["options"].get("persist_mode"), 2,
                                 "the grant is to be remembered until the user withdraws it")
                self.assertEqual(selected["options"].get("restore_token"), given)
                self.assertEqual(selected["options"]["types"] & 2, 2, "the pointer asked for")
                self.click_twice_and_end(app, portal)
                self.assertEqual(token_file.read_text().strip(), kept)
                portal.stop()

    def test_what_is_not_a_token_is_not_passed_and_is_replaced(self) -> None:
        token_file = self.state / TOKEN_FILE
        token_file.parent.mkdir(parents=True)
        token_file.write_bytes(b"\x00\xffnot a token\n")
        portal = self.portal("--version", "2", "--token", "new-token")
        app = self.start()
        (selected,) = portal.wait_for("SelectDevices")
        self.assertNotIn("restore_token", selected["options"])
        self.click_twice_and_end(app, portal)
        self.assertEqual(token_file.read_text().strip(), "new-token")

    def test_a_grant_not_to_be_remembered_forgets_the_last_one(self) -> None:
        token_file = self.state / TOKEN_FILE
        token_file.parent.mkdir(parents=True)
        token_file.write_text("old-token\n")
        portal = self.portal("--version", "2")  # granted without a token
        app = self.start()
        self.assertEqual(portal.wait_for("SelectDevices")[0]["options"]["restore_token"],
                         "old-token")
        self.click_twice_and_end(app, portal)
        self.assertFalse(token_file.exists(), "a token kept that the desktop did not give")

    def test_version_1_is_asked_as_before_and_nothing_is_kept(self) -> None:
        portal = self.portal("--version", "1", "--token", "unasked-for")
        app = self.start()
        (selected,) = portal.wait_for("SelectDevices")
        self.assertEqual(set(selected["options"]), {"handle_token", "types"})
        self.click_twice_and_end(app, portal)
        self.assertEqual(list(self.state.iterdir()), [], "files kept for a portal that forgets")

    def test_a_state_folder_that_cannot_be_written_only_means_asking_again(self) -> None:
        (self.state / "quenvar").write_text("a file where the folder would go")
        portal = self.portal("--version", "2", "--token", "a-token")
        app = self.start()
        self.click_twice_and_end(app, portal)
        self.assertIn("Cannot keep the desktop's permission", app.stderr())

    def test_the_window_answers_no_key_until_the_desktop_has_answered(self) -> None:
        portal = self.portal("--start", "held")
        app = self.start()  # the window comes while the question is open
        portal.wait_for("Start")
        app.enter_interval("100")
        app.press("F10", "Return")  # a run, were the window not waiting
        portal.grant()
        time.sleep(0.5)  # five intervals
        self.assertEqual(portal.calls("NotifyPointerButton"), [], "a run started while waiting")
        self.click_twice_and_end(app, portal)  # the window's focus back on Start

    def test_a_signal_while_the_desktop_asks_ends_quietly_and_withdraws_the_question(self) -> None:
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                portal = self.portal("--start", "held")
                app = self.start()
                portal.wait_for("Start")
                app.process.send_signal(number)
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())
                self.assertNotIn("quenvar:", app.stderr(), "a signal is no failure to report")
                self.assertEqual([c["of"] for c in portal.wait_for("Close", 2)],
                                 ["Start", "session"], "the question and session withdrawn")
                portal.stop()

    def test_declining_with_no_xwayland_says_why_in_sentences_and_exits_with_1(self) -> None:
        self.portal("--start", "decline")
        process, said = self.start_to_fail()
        self.answer_error_box(process, said)
        self.assertIn("control the pointer was refused. Nor can it click X11 programs", said())

    def test_a_portal_that_does_not_answer_is_named_and_is_no_refusal(self) -> None:
        self.portal("--silent")
        process, said = self.start_to_fail()
        # D-Bus gives up on a call after 25 s.
        wait_until(lambda: "did not answer" in said(), "the program to say why", 60)
        self.answer_error_box(process, said)
        self.assertIn("The desktop portal did not answer GetAll within 25 s.", said())
        self.assertNotIn("refused", said())


class PortalFailedStartTest(PortalTestCase):
    """`quenvar --global-keys` that cannot click: what it asks of the desktop and what it holds
    while its error box says why. GNOME's backend has been seen to end just after granting; had
    the program then asked for its keys, GNOME 48 would have put "Add Keyboard Shortcuts" over
    the box. The stand-in serves the keys too (standin_portal.py --shortcuts)."""

    def setUp(self) -> None:
        super().setUp()
        # No settings of the user's: a damaged file's warning box would stand for the error box.
        self.env["XDG_CONFIG_HOME"] = str(self.state / "config")
        self.bus = Bus(self.session.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)

    def owned(self, name: str) -> bool:
        return self.bus.call("org.freedesktop.DBus", "org.freedesktop.DBus", "NameHasOwner",
                             "(s)", (name,), path="/org/freedesktop/DBus")[0]

    def test_an_input_lost_as_it_is_granted_or_refused_asks_for_no_keys_and_takes_no_name(
            self) -> None:
        lost = "so Quenvar can no longer click. Start Quenvar again to allow it"
        cases = [
            # the stand-in's arguments, what the program says, the sessions it closes itself
            (["--lose", "closed"], "The desktop has ended the remote desktop session Quenvar "
             f'clicks through (GNOME does on "stop sharing"), {lost}', []),
            (["--lose", "backend"], "The desktop portal's remote desktop service "
             "(org.freedesktop.impl.portal.desktop.standin) has ended, and with it the session "
             f"Quenvar clicks through, {lost}", []),
            (["--start", "decline"], "The desktop's request to let Quenvar control the pointer "
             "was refused. Nor can it click X11 programs through XWayland", ["session"]),
        ]
        for args, sentence, closed in cases:
            with self.subTest(portal=args):
                portal = self.portal("--shortcuts", *args)
                process, said = self.start_to_fail("--global-keys")
                try:
                    self.wait_for_error_box()
                    # What the start left to run runs in the box's own loop: ample time for a
                    # question for the keys to reach the stand-in.
                    time.sleep(0.5)
                    self.assertEqual(portal.calls_for_keys(), [], "the keys asked for")
                    self.assertFalse(self.owned(NAME), "the bus name taken")
                    self.assertEqual([call["of"] for call in portal.calls("Close")], closed)
                    self.session.press("Return")
                    self.assertEqual(process.wait(15), 1, said())
                    self.assertIn(f"quenvar: {sentence}", said())
                finally:  # the next case's stand-in and program stand alone
                    process.kill()
                    portal.stop()

    def test_an_input_lost_later_gives_back_the_name_and_the_keys_as_its_box_shows(self) -> None:
        portal = self.portal("--shortcuts")
        process, said = self.start_to_fail("--global-keys")
        (register,) = portal.wait_for("Register")
        portal.wait_for("BindShortcuts")
        wait_until(lambda: self.owned(NAME), "the program to take its bus name")
        portal.close()
        self.wait_for_error_box()
        for name in (NAME, register["sender"]):  # the keys' session goes with their connection
            wait_until(lambda: not self.owned(name), f"{name} given back")
        self.assertIsNone(process.poll(), "the box gone before the name and the keys")
        self.session.press("Return")
        self.assertEqual(process.wait(15), 1, said())
        self.assertIn("The desktop has ended the remote desktop session Quenvar clicks through",
                      said())


class DesktopKeysDialogTest(unittest.TestCase):
    """The settings dialog's keys where the desktop owns them: GNOME, as XDG_CURRENT_DESKTOP
    names it to the program on sway, with the keys bound through the global shortcuts' stand-in
    on the session's bus. What the dialog holds is read as a screen reader reads it."""

    NOTE = "このデスクトップではキーをデスクトップが管理します。"
    BUTTON = "デスクトップでキーを設定(S)..."

    def test_the_desktops_own_dialog_is_a_button_from_version_2_and_a_note_before(self) -> None:
        for version, note in (
                (1, "キーはデスクトップの設定（キーボードのショートカット）で変更してください。"),
                (2, "変更するには下のボタンでデスクトップの設定を開いてください。")):
            with self.subTest(version=version), SwaySession() as session:
                config = self.enterContext(tempfile.TemporaryDirectory(prefix="quenvar-config-"))
                env = {**session.env, "XDG_CURRENT_DESKTOP": "GNOME", "XDG_CONFIG_HOME": config}
                turn_on_accessibility(env)
                portal = StandinProcess(session, SHORTCUTS_STANDIN, "--version", str(version))
                app = WaylandQuenvarWindow(session, [str(QUENVAR), "--global-keys"], env=env,
                                           stdout=subprocess.DEVNULL)
                wait_until(lambda: "Keys from any window:" in app.stderr(), "the keys bound")
                # A right click on the window's free area opens its menu, whose item is "o".
                x, y = app.origin
                session.point_at(x + 4, y + 34)
                for action in ("press", "release"):
                    session.swaymsg("seat", "seat0", "cursor", action, "button3")
                time.sleep(1)  # the menu shows
                app.press("o")
                session.wait_for_window(SETTINGS_TITLE, focused=True)
                contents = window_contents(env, SETTINGS_TITLE)
                labels = [name for role, name, *_ in contents if role == "label"]
                buttons = [name for role, name, *_ in contents if role == "push button"]
                self.assertIn(self.NOTE + note, labels, contents)
                self.assertEqual(self.BUTTON in buttons, version >= 2, buttons)
                if version >= 2:
                    app.press("alt+s")
                    (call,) = portal.wait_for("ConfigureShortcuts")
                    self.assertEqual(call["session"], portal.calls("BindShortcuts")[0]["session"])
                app.press("Escape")
                session.wait_for_window(TITLE, focused=True)
                app.press("F12")
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())
                portal.stop()


if __name__ == "__main__":
    unittest.main()
