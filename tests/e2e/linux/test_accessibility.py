"""What a screen reader learns about the Linux program's window over AT-SPI, on a private X
server, in the private D-Bus session this test runs in (ctest starts it under dbus-run-session).

Run by hand from the repository with Debian's Python:
    dbus-run-session -- /usr/bin/python3 -B -m unittest -v tests/e2e/linux/test_accessibility.py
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
from xsession import XSession, wait_until  # noqa: E402

QUENVAR = Path(os.environ.get("QUENVAR", REPO / "build" / "linux" / "quenvar"))


def turn_on_accessibility(env: dict[str, str]) -> None:
    """What a screen reader does when it starts: tells the desktop's applications that
    assistive technology is listening."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                   env=env, check=True, capture_output=True, timeout=30)


class AccessibilityTest(unittest.TestCase):

    def setUp(self) -> None:
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            self.skipTest("needs a private D-Bus session: run under dbus-run-session")
        self.session = self.enterContext(XSession())
        self.session.env.pop("QT_QPA_PLATFORM", None)
        turn_on_accessibility(self.session.env)
        # pyatspi reads the display of the session it is imported in.
        os.environ["DISPLAY"] = self.session.display

    def controls_seen_by_a_screen_reader(self) -> dict[str, tuple[str, str]]:
        """Each text field and push button of the program's window: its name, with its role
        and, for a text field, its text."""
        import pyatspi

        def program():
            return next((app for app in pyatspi.Registry.getDesktop(0)
                         if app and app.name == "quenvar" and app.childCount), None)

        wait_until(lambda: program() is not None, "the program on the accessibility bus")
        seen = {}

        def walk(accessible) -> None:
            role = accessible.getRoleName()
            if role in ("text", "push button"):
                value = accessible.queryText().getText(0, -1) if role == "text" else ""
                seen[accessible.name] = (role, value)
            for child in accessible:
                walk(child)

        walk(program())
        return seen

    def test_every_field_and_button_has_a_name(self) -> None:
        QuenvarWindow(self.session, [str(QUENVAR)], stdout=subprocess.DEVNULL)
        self.assertEqual(self.controls_seen_by_a_screen_reader(), {
            "クリック間隔": ("text", "2000"),
            "カウント": ("text", "0"),
            "開始(S)": ("push button", ""),
            "停止(P)": ("push button", ""),
            "終了(X)": ("push button", ""),
        })


if __name__ == "__main__":
    unittest.main()
