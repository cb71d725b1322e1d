"""Takes the README's screenshot of the Linux program on Wayland: the window on a private
headless sway, under sway's own title bar, after a second of clicks at 100 ms.

Usage, from the repository: /usr/bin/python3 -B tests/e2e/wayland/screenshot.py docs/quenvar-sway.png
"""

from __future__ import annotations

import subprocess
import sys
import tempfile
from pathlib import Path

from clicktests import PROBE_WINDOW, QUENVAR

from quenvar_driver import WaylandQuenvarWindow
from swaysession import SwaySession

MARGIN = 10
TITLE_BAR = 27  # sway's, above the client area, in its default font


def main(out: Path) -> None:
    with SwaySession() as session, session.probe(window=PROBE_WINDOW) as probe:
        x, y, width, height = PROBE_WINDOW
        session.point_at(x + width // 2, y + height // 2)
        app = WaylandQuenvarWindow(session, [str(QUENVAR)], stdout=subprocess.DEVNULL)
        app.enter_interval("100")
        app.press("F10")
        probe.wait_for_count("press", 10)
        app.press("F11")
        probe.wait_for_count("release", len(probe.times("press")))
        left, top, width, height = app.window.content
        with tempfile.TemporaryDirectory() as scratch:
            screen = Path(scratch) / "screen.png"
            session.screenshot(screen)
            crop = (f"{width + 2 * MARGIN}x{height + TITLE_BAR + 2 * MARGIN}"
                    f"+{left - MARGIN}+{top - TITLE_BAR - MARGIN}")
            subprocess.run(["convert", str(screen), "-crop", crop, "+repage", str(out)],
                           check=True)
        app.press("F12")
        app.wait_for_exit()


if __name__ == "__main__":
    main(Path(sys.argv[1]))
