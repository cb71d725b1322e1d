"""`cmake --install` of the Linux build, into a staging folder: the files land where a desktop
finds them, and the distributions' own validators accept them.

Run by ctest, which names the build ($QUENVAR_BUILD), its install prefix ($QUENVAR_PREFIX) and
the application id ($QUENVAR_APP_ID).
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from layout import KWIN_FAKE_INPUT, desktop_entry, installed_files, png_size

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ["QUENVAR_BUILD"])
PREFIX = os.environ["QUENVAR_PREFIX"]
APP_ID = os.environ["QUENVAR_APP_ID"]


def run(*args: str, **options) -> subprocess.CompletedProcess:
    return subprocess.run(args, capture_output=True, text=True, **options)


class InstallTree(unittest.TestCase):

    @classmethod
    def setUpClass(cls) -> None:
        cls.staging = Path(tempfile.mkdtemp(prefix="quenvar-install-"))
        result = run("cmake", "--install", str(BUILD),
                     env={**os.environ, "DESTDIR": str(cls.staging)})
        if result.returncode != 0:
            shutil.rmtree(cls.staging)
            raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")
        cls.tree = cls.staging / PREFIX.lstrip("/")

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.staging)

    def path(self, relative: str) -> Path:
        return self.tree / relative

    def test_installs_exactly_the_program_and_its_desktop_files(self) -> None:
        found = {str(path.relative_to(self.tree)) for path in self.staging.rglob("*")
                 if not path.is_dir()}
        self.assertEqual(found, installed_files(APP_ID))
        self.assertTrue(os.access(self.path("bin/quenvar"), os.X_OK))

    def test_desktop_entry_is_valid_and_runs_the_installed_program(self) -> None:
        path = self.path(f"share/applications/{APP_ID}.desktop")
        result = run("desktop-file-validate", str(path))
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = desktop_entry(path)
        # The prefix is the install's, not one fixed when the build was configured.
        self.assertEqual(entry["Exec"], f"{PREFIX}/bin/quenvar")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertIn(KWIN_FAKE_INPUT, entry["X-KDE-Wayland-Interfaces"].split(","))
        # The Start and Stop actions run the installed program; never through D-Bus activation,
        # which would start a copy to stop.
        self.assertEqual(entry["Actions"], "start;stop;")
        self.assertNotIn("DBusActivatable", entry)
        # From the menu, Start with no copy running opens one that starts.
        for action, arguments in (("start", "--start --open"), ("stop", "--stop")):
            with self.subTest(action=action):
                self.assertEqual(desktop_entry(path, f"Desktop Action {action}")["Exec"],
                                 f"{PREFIX}/bin/quenvar {arguments}")

    def test_metainfo_is_valid_and_launches_the_desktop_entry(self) -> None:
        path = self.path(f"share/metainfo/{APP_ID}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", "--explain", str(path))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        launchable = re.search(r'<launchable type="desktop-id">([^<]+)</launchable>',
                               path.read_text(encoding="utf-8"))
        self.assertEqual(launchable[1], f"{APP_ID}.desktop")

    def test_icons_have_the_size_their_folder_names(self) -> None:
        for path in self.tree.glob(f"share/icons/hicolor/*x*/apps/{APP_ID}.png"):
            with self.subTest(icon=path.parent.parent.name):
                width, height = png_size(path)
                self.assertEqual(f"{width}x{height}", path.parent.parent.name)
        svg = self.path(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")
        self.assertRegex(svg.read_text(encoding="utf-8"), r"<svg\b")

    def test_manual_page_formats_without_warnings(self) -> None:
        page = str(self.path("share/man/man1/quenvar.1.gz"))
        # In the C locale too, where a character outside ASCII would be lost.
        for locale in ("C.UTF-8", "C"):
            with self.subTest(locale=locale):
                result = run("man", "--warnings", "-l", page,
                             env={**os.environ, "LC_ALL": locale, "MANWIDTH": "80"})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertIn("EXIT STATUS", result.stdout)
        # What apropos and whatis will show.
        result = run("lexgrog", page)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertRegex(result.stdout, r': "quenvar - \S.*"$')

    def test_copyright_names_every_holder_and_licence(self) -> None:
        text = self.path("share/doc/quenvar/copyright").read_text(encoding="utf-8")
        header, *paragraphs = control_paragraphs(text)
        self.assertEqual(header["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        by_files = {paragraph["Files"]: paragraph for paragraph in paragraphs}

        # Our own: the holder and text of LICENSE, from its first clause on.
        own = by_files["*"]
        name, own_text = self.licence_field(own["License"])
        self.assertEqual(name, "Expat")
        licence = (REPO / "LICENSE").read_text(encoding="utf-8")
        self.assertIn(f"Copyright (c) {own['Copyright']}\n", licence)
        self.assertTrue(own_text.startswith("Permission is hereby granted"), own_text)
        self.assertTrue(licence.rstrip("\n").endswith(own_text), own_text)

        # Each description kept in third_party/ under its own licence: the holder and text it
        # carries (a protocol in its <copyright> element, a portal interface in its header).
        for path in sorted((REPO / "third_party").rglob("*.xml")):
            relative = str(path.relative_to(REPO))
            with self.subTest(file=relative):
                self.assertIn(relative, list(by_files))
                paragraph = by_files[relative]
                content = path.read_text(encoding="utf-8")
                self.assertRegex(content,
                                 rf"Copyright (©|\(C\)) {re.escape(paragraph['Copyright'])}\n")
                _, text = self.licence_field(paragraph["License"])
                self.assertIn(" ".join(text.split()), " ".join(content.split()))

    def licence_field(self, value: str) -> tuple[str, str]:
        """The short name and the unfolded text of a License field. Each line of the text is
        indented by a space; an empty line is written " .", since a blank one ends the
        paragraph."""
        name, *lines = value.split("\n")
        for line in lines:
            self.assertRegex(line, r"^ (\.$|\S)", "a line not folded as Debian's format wants")
        return name, "\n".join("" if line == " ." else line[1:] for line in lines)


def control_paragraphs(text: str) -> list[dict[str, str]]:
    """The paragraphs of a file in Debian's control format, each field's value with its
    continuation lines as they are written."""
    paragraphs = []
    for block in text.strip("\n").split("\n\n"):
        fields: dict[str, str] = {}
        name = ""
        for line in block.split("\n"):
            if line.startswith(" "):
                fields[name] += "\n" + line
            else:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs

if __name__ == "__main__":
    unittest.main()
