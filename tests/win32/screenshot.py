"""Takes the README's screenshot: Quenvar.exe as it starts under wine on a private X server, in
openbox's frame.

Usage, from the repository: /usr/bin/python3 -B tests/win32/screenshot.py docs/quenvar-wine.png
"""

import re
import sys

from test_wine_e2e import WineDesktop, start_program


def frame_of(desktop: WineDesktop, window: str) -> str:
    """The window manager's frame around a window: its ancestor that is a child of the root."""
    while True:
        tree = desktop.run(["xwininfo", "-children", "-id", window]).stdout
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)[1]
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)[1]
        if parent == root:
            return window
        window = parent


def main() -> None:
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with WineDesktop() as desktop:
        program = start_program(desktop)
        desktop.run(["import", "-window", frame_of(desktop, program.window), sys.argv[1]])


if __name__ == "__main__":
    main()
