"""What `make package` wrote to the package folder: the .deb as Debian's tools judge it, the
checksums, and one version everywhere it is written.

Run by ctest (label "package") after `make package`; ctest names the package folder
($QUENVAR_PACKAGE_DIR) and the application id ($QUENVAR_APP_ID).
"""

from __future__ import annotations

import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from layout import desktop_entry, installed_files

REPO = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(REPO / "tests" / "win32"), str(REPO / "tests" / "tools")]

import check_pe  # noqa: E402
from identity import project_version  # noqa: E402

PACKAGES = Path(os.environ["QUENVAR_PACKAGE_DIR"])
APP_ID = os.environ["QUENVAR_APP_ID"]


def run(*args: str) -> str:
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed: {result.stdout}{result.stderr}")
    return result.stdout


def only(pattern: str) -> Path:
    """The one package in the folder that matches pattern."""
    found = sorted(PACKAGES.glob(pattern))
    if len(found) != 1:
        raise AssertionError(f"{len(found)} files match {pattern} in {PACKAGES}: run make package")
    return found[0]


# The .deb's files, unpacked once for every test.
UNPACKED = Path()


def setUpModule() -> None:
    global UNPACKED
    UNPACKED = Path(tempfile.mkdtemp(prefix="quenvar-deb-"))
    run("dpkg-deb", "--extract", str(only("quenvar_*.deb")), str(UNPACKED))


def tearDownModule() -> None:
    shutil.rmtree(UNPACKED)


class DebPackage(unittest.TestCase):

    @classmethod
    def setUpClass(cls) -> None:
        cls.deb = only("quenvar_*.deb")

    def field(self, name: str) -> str:
        return run("dpkg-deb", "--field", str(self.deb), name).strip()

    def test_lintian_finds_no_error_or_warning(self) -> None:
        result = subprocess.run(["lintian", "--display-info", "--fail-on", "error,warning",
                                 str(self.deb)], capture_output=True, text=True)
        print(result.stdout, end="")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_control_names_the_package_its_section_maintainer_and_computed_dependencies(self):
        self.assertEqual(self.field("Package"), "quenvar")
        self.assertEqual(self.field("Architecture"), "amd64")
        self.assertEqual(self.field("Section"), "utils")
        self.assertRegex(self.field("Maintainer"),
                         r"^The Quenvar developers <[^\s@<>]+@[^\s@<>]+>$")
        # dpkg-shlibdeps names each library the binary links, with the least version it needs.
        depends = dict(re.findall(r"([a-z0-9.+-]+)(?: \(([^)]*)\))?", self.field("Depends")))
        for library in ("libc6", "libqt6widgets6", "libqt6core6", "libxtst6", "libx11-6"):
            self.assertIn(library, depends)
        self.assertRegex(depends["libqt6widgets6"], r"^>= \d")
        # Qt's Wayland platform is loaded at run time, where dpkg-shlibdeps cannot see it.
        self.assertIn("qt6-wayland", depends)
        # A face for the Japanese texts, which a minimal system lacks: a real package first, the
        # one whose face the window names, then Debian's virtual package for any such face.
        alternatives = [[name.split()[0] for name in group.split("|")]
                        for group in self.field("Depends").split(",")]
        self.assertIn(["fonts-ipafont-gothic", "fonts-japanese-gothic", "fonts-noto-cjk"],
                      alternatives)

    def test_holds_the_installed_files_under_usr_owned_by_root(self) -> None:
        listing = run("dpkg-deb", "--contents", str(self.deb)).splitlines()
        files = set()
        for line in listing:
            mode, owner, _, _, _, path = line.split(maxsplit=5)
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                self.assertTrue(path == "./" or path.startswith("./usr/"))
                if mode.startswith("d"):
                    self.assertEqual(mode, "drwxr-xr-x")
                else:
                    files.add(path.removeprefix("./usr/"))
                    self.assertEqual(mode, "-rwxr-xr-x" if path == "./usr/bin/quenvar"
                                     else "-rw-r--r--")
        self.assertEqual(files, installed_files(APP_ID))

    def test_desktop_entry_runs_the_packaged_program(self) -> None:
        entry = desktop_entry(UNPACKED / f"usr/share/applications/{APP_ID}.desktop")
        self.assertEqual(entry["Exec"], "/usr/bin/quenvar")


class Checksums(unittest.TestCase):

    def test_sha256sums_lists_both_packages_with_their_sums(self) -> None:
        listed = {}
        for line in (PACKAGES / "SHA256SUMS").read_text().splitlines():
            digest, name = line.split("  ", 1)
            listed[name] = digest
        packages = [only("quenvar_*.deb"), only("Quenvar-*-win32.zip")]
        self.assertEqual(listed, {path.name: hashlib.sha256(path.read_bytes()).hexdigest()
                                  for path in packages})


class OneVersion(unittest.TestCase):
    """project(VERSION) is the one place the version is written; every package carries it. The
    window titles are checked where the programs run: the end-to-end tests find the windows by
    the title made from project(VERSION)."""

    def test_every_artefact_carries_the_project_version(self) -> None:
        deb, archive = only("quenvar_*.deb"), only("Quenvar-*-win32.zip")
        pe = check_pe.load(str(archive))
        (strings,) = check_pe.version_strings(pe).values()
        fixed = pe.VS_FIXEDFILEINFO[0]
        ((_, manifest),) = check_pe.resource_data(pe, check_pe.RT_MANIFEST)
        metainfo = (UNPACKED / f"usr/share/metainfo/{APP_ID}.metainfo.xml").read_text()
        changelog = gzip.decompress(
            (UNPACKED / "usr/share/doc/quenvar/changelog.gz").read_bytes()).decode()
        manual = gzip.decompress(
            (UNPACKED / "usr/share/man/man1/quenvar.1.gz").read_bytes()).decode()

        found = {
            ".deb file name": re.fullmatch(r"quenvar_(.+)_amd64\.deb", deb.name)[1],
            ".deb Version": run("dpkg-deb", "--field", str(deb), "Version").strip(),
            "zip file name": re.fullmatch(r"Quenvar-(.+)-win32\.zip", archive.name)[1],
            "exe FileVersion": strings["FileVersion"],
            "exe ProductVersion": strings["ProductVersion"],
            "exe fixed file version": "%d.%d.%d.%d" % (
                fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF),
            "exe manifest": re.search(
                rb'<assemblyIdentity[^>]*name="Quenvar"[^>]*version="([^"]+)"', manifest)[1].decode(),
            "AppStream release": re.findall(r'<release version="([^"]+)"', metainfo)[0],
            "changelog": re.match(r"quenvar \(([^)]+)\)", changelog)[1],
            "manual page": re.search(r'^\.TH .*"Quenvar ([^"]+)"', manual, re.MULTILINE)[1],
        }
        self.assertEqual(found, dict.fromkeys(found, project_version()))


if __name__ == "__main__":
    unittest.main()
