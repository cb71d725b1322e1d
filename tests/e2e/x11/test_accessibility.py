"""What a screen reader learns about the Linux program's window over AT-SPI, on a private X
server, in the private D-Bus session this test runs in (ctest starts it under dbus-run-session).

Run by hand from the repository with Debian's Python:
    dbus-run-session -- /usr/bin/python3 -B -m unittest -v tests/e2e/x11/test_accessibility.py
"""

from __future__ import annotations

import os
import subprocess
import sys
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "tests" / "tools"))

from quenvar_driver import QuenvarWindow  # noqa: E402
from screenreader import controls, turn_on_accessibility, windows  # noqa: E402
from xsession import XSession  # noqa: E402

QUENVAR = Path(os.environ.get("QUENVAR", REPO / "build" / "linux" / "quenvar"))


class AccessibilityTest(unittest.TestCase):

    def setUp(self) -> None:
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            self.skipTest("needs a private D-Bus session: run under dbus-run-session")
        self.session = self.enterContext(XSession())
        self.session.env.pop("QT_QPA_PLATFORM", None)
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


if __name__ == "__main__":
    unittest.main()
