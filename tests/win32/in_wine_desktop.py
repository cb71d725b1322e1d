"""Runs a Windows test program under wine on the end-to-end suite's private X server and wine
prefix, for tests that need top-level windows; exits with the program's exit code.

Usage, with Debian's Python: /usr/bin/python3 -B in_wine_desktop.py PROGRAM [ARG...]
Exits with 77, the tests' "skipped", where this machine cannot run the build's wine.
"""

import subprocess
import sys

from test_wine_e2e import WINE_RUN, WINEPREFIX, WineDesktop


def main() -> int:
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    check = subprocess.run([str(WINE_RUN), str(WINEPREFIX), "--version"], capture_output=True,
                           text=True, timeout=300)
    if check.returncode == 77:
        print(check.stderr.strip())
        return 77
    with WineDesktop() as desktop:
        return desktop.wine(*sys.argv[1:], stdin=subprocess.DEVNULL).wait()


if __name__ == "__main__":
    sys.exit(main())
