"""The Linux program on sway (wlroots), clicking through the wlroots virtual pointer.

Run by ctest, or by hand from the repository with Debian's Python (as root, the tests run sway
as an ordinary user they make, quenvar-test):
    /usr/bin/python3 -B -m unittest -v tests/e2e/wayland/test_sway.py
"""

from __future__ import annotations

import unittest

from clicktests import WaylandClickTests
from swaysession import SwaySession


class SwayClickTest(WaylandClickTests, unittest.TestCase):
    """sway without XWayland: clicks can only have come through the virtual pointer."""

    def make_session(self) -> SwaySession:
        return SwaySession()


if __name__ == "__main__":
    unittest.main()
