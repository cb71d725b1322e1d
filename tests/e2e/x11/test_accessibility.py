"""What a screen reader learns about the Linux program's window over AT-SPI, on a private X
server, in the private D-Bus session this test runs in (ctest starts it under dbus-run-session).

Run by hand from the repository with Debian's Python:
    dbus-run-session -- /usr/bin/python3 -B -m unittest -v tests/e2e/x11/test_accessibility.py
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "tests" / "tools"))

from quenvar_driver import SETTINGS_TITLE, TITLE, QuenvarWindow  # noqa: E402
from screenreader import (act, controls, turn_on_accessibility, window_contents,  # noqa: E402
                          windows)
from session import wait_until  # noqa: E402
from xsession import XSession  # noqa: E402

QUENVAR = Path(os.environ.get("QUENVAR", REPO / "build" / "linux" / "quenvar"))


class AccessibilityTest(unittest.TestCase):

    def setUp(self) -> None:
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            self.skipTest("needs a private D-Bus session: run under dbus-run-session")
        self.session = self.enterContext(XSession())
        self.session.env.pop("QT_QPA_PLATFORM", None)
        self.config_home = Path(self.enterContext(
            tempfile.TemporaryDirectory(prefix="quenvar-config-")))
        self.session.env["XDG_CONFIG_HOME"] = str(self.config_home)
        turn_on_accessibility(self.session.env)

    def test_every_field_and_button_has_a_name(self) -> None:
        QuenvarWindow(self.session, [str(QUENVAR)], stdout=subprocess.DEVNULL)
        self.assertEqual(controls(self.session.env), {
            "クリック間隔": ("text", "2000"),
            "カウント": ("text", "0"),
            "開始(S)": ("push button", ""),
            "停止(P)": ("push button", ""),
            "終了(X)": ("push button", ""),
        })
        frames = [(role, title) for app, role, title, _ in windows(self.session.env)
                  if app == "quenvar"]
        self.assertEqual(len(frames), 1, frames)
        role, title = frames[0]
        self.assertEqual(role, "frame")
        self.assertRegex(title, r"^Quenvar \(v\d+(\.\d+){3}\)$")

    def test_the_settings_dialog_names_its_controls_and_its_cancel_button_changes_nothing(self) \
            -> None:
        app = QuenvarWindow(self.session, [str(QUENVAR)], stdout=subprocess.DEVNULL)
        app.open_settings()
        app.press("Down")  # the button: right, until cancelled
        contents = window_contents(self.session.env, SETTINGS_TITLE)
        by_role: dict[str, dict] = {}
        for role, name, labels, text, checked in contents:
            # Qt on Linux names a combo box by its choice and its label by the relation.
            key = labels if role == "combo box" else name
            by_role.setdefault(role, {})[key] = name if role == "combo box" else \
                checked if role == "check box" else text
        self.assertEqual(by_role.get("combo box"), {
            ("ボタン(B):",): "右", ("クリック(C):",): "シングル"}, contents)
        self.assertEqual(by_role.get("spin button"), {
            "押す時間": "50 ミリ秒", "回数で停止": "しない", "時間で停止": "しない",
            "間隔のゆらぎ": "0 ミリ秒"}, contents)
        self.assertEqual(by_role.get("check box"),
                         {"ほかのウィンドウからもキーで開始・停止する(G)": False}, contents)
        self.assertEqual(set(by_role.get("push button", {})),
                         {"OK", "キャンセル", "既定に戻す(D)"}, contents)

        act(self.session.env, SETTINGS_TITLE, "キャンセル")
        wait_until(lambda: not self.session.visible_windows(f"^{SETTINGS_TITLE}$"),
                   "the dialog to close")
        self.assertEqual(app.title(), TITLE)
        self.assertEqual(list(self.config_home.iterdir()), [], "a cancelled dialog wrote")

    def test_the_damaged_settings_file_is_said_in_the_warning_box(self) -> None:
        path = self.config_home / "quenvar" / "quenvar.conf"
        path.parent.mkdir()
        path.write_text("[Quenvar]\nClicks=4\n")
        QuenvarWindow(self.session, [str(QUENVAR)], focus=False, stdout=subprocess.DEVNULL)
        said = [name for role, name, *_ in window_contents(self.session.env, "quenvar")
                if role == "label"]
        self.assertIn(f"The settings file {path} could not be read in full (line 2, "
                      '"Clicks=4": Clicks takes 1, 2 or 3), so the defaults are used for what it '
                      "could not give; it is left as it is until the settings are saved again.",
                      said)


if __name__ == "__main__":
    unittest.main()
