"""The .deb installed on this machine as a user installs it: apt installs it with its
dependencies, the menu and the icon theme find its entry and icons, the program the entry starts
clicks, and apt's purge leaves nothing of it behind. This changes the machine: run as root, and
last (ctest label "package-install"). A package left installed by an earlier run is purged first.

Run by ctest after `make package`; ctest names the package folder ($QUENVAR_PACKAGE_DIR), the
application id ($QUENVAR_APP_ID) and the click probe ($CLICK_PROBE).
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

from layout import ICON_SIZES, desktop_entry

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "tools"))

from quenvar_driver import QuenvarWindow  # noqa: E402
from xsession import XSession  # noqa: E402

PACKAGES = Path(os.environ["QUENVAR_PACKAGE_DIR"])
APP_ID = os.environ["QUENVAR_APP_ID"]
# Where the menu and the icon theme look for what a package installs.
APPLICATIONS = Path("/usr/share/applications")
HICOLOR = Path("/usr/share/icons/hicolor")
# Other sessions may be installing packages at the same time: wait for dpkg's lock.
APT_GET = ["apt-get", "-o", "DPkg::Lock::Timeout=900", "--yes", "--quiet"]
# An absorbing probe window the pointer rests on while the program clicks.
REST_AREA = (1000, 800, 200, 200)


def run(*args: str, cwd: Path | None = None) -> str:
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True,
                            env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed: {result.stdout}{result.stderr}")
    return result.stdout


def dpkg_knows_quenvar() -> bool:
    """Whether dpkg has any record of the package: installed, or removed with files kept."""
    query = subprocess.run(["dpkg-query", "--status", "quenvar"], capture_output=True)
    return query.returncode == 0


def purge() -> None:
    if dpkg_knows_quenvar():
        run(*APT_GET, "purge", "quenvar")


class DebInstall(unittest.TestCase):

    def test_installs_clicks_and_purges_without_a_trace(self) -> None:
        (deb,) = PACKAGES.glob("quenvar_*.deb")
        purge()
        run(*APT_GET, "install", f"./{deb.name}", cwd=PACKAGES)
        self.addCleanup(purge)
        status = run("dpkg-query", "--show", "--showformat=${Status} ${Version}", "quenvar")
        self.assertEqual(status, "install ok installed " + run(
            "dpkg-deb", "--field", str(deb), "Version").strip())
        owned = [Path(line) for line in run("dpkg", "--listfiles", "quenvar").splitlines()]
        files = [path for path in owned if not path.is_dir()]

        entry_path = APPLICATIONS / f"{APP_ID}.desktop"
        self.assertIn(entry_path, files)
        entry = desktop_entry(entry_path)
        icons = [HICOLOR / f"{size}x{size}" / "apps" / f"{entry['Icon']}.png"
                 for size in ICON_SIZES] + [HICOLOR / "scalable" / "apps" / f"{entry['Icon']}.svg"]
        for icon in icons:
            self.assertIn(icon, files)
        self.assertIn(Path(entry["Exec"]), files)

        self.assert_clicks(entry)

        run(*APT_GET, "purge", "quenvar")
        self.assertFalse(dpkg_knows_quenvar(), "dpkg still has a record of quenvar")
        self.assertEqual([path for path in owned if path.exists() and not path.is_dir()], [])
        self.assertFalse(Path("/usr/share/doc/quenvar").exists())

    def assert_clicks(self, entry: dict[str, str]) -> None:
        """Starts what the entry runs on a private X server: it clicks where the pointer rests,
        and its window's class is the one the entry names, by which task bars tie the window to
        the entry and its icon."""
        with XSession() as session:
            session.env.pop("QT_QPA_PLATFORM", None)
            probe = session.probe(windows=[REST_AREA])
            x, y, width, height = REST_AREA
            session.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
            app = QuenvarWindow(session, [entry["Exec"]], stdout=subprocess.DEVNULL)
            wm_class = session.run(["xprop", "-id", app.window, "WM_CLASS"]).stdout
            self.assertEqual(re.findall(r'"([^"]*)"', wm_class)[-1], entry["StartupWMClass"])
            app.enter_interval("100")
            app.press("F10")
            self.assertTrue(probe.wait_for_count("release", 3),
                            f"{len(probe.times('release'))} of 3 clicks came")
            app.press("F12")
            self.assertEqual(app.wait_for_exit(), 0, app.stderr())


if __name__ == "__main__":
    unittest.main()
