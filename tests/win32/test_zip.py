"""The Windows zip as a user unpacks it: the exe as built, small; two texts Notepad shows as they
are; every entry dated at the commit it was built from.

Run by ctest, or by hand from this folder with Debian's Python:
    QUENVAR_ZIP=... QUENVAR_EXE=... /usr/bin/python3 -B -m unittest -v test_zip
"""

from __future__ import annotations

import os
import subprocess
import time
import unittest
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
ZIP = Path(os.environ["QUENVAR_ZIP"])
EXE = Path(os.environ["QUENVAR_EXE"])

BOM = b"\xef\xbb\xbf"
MAX_EXE_SIZE = 512 * 1024


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        with zipfile.ZipFile(ZIP) as archive:
            cls.infos = archive.infolist()
            cls.data = {info.filename: archive.read(info) for info in cls.infos}

    def test_holds_the_exe_as_built_the_readme_and_the_licence(self) -> None:
        self.assertEqual([info.filename for info in self.infos],
                         ["Quenvar.exe", "README.txt", "LICENSE.txt"])
        exe = self.data["Quenvar.exe"]
        self.assertEqual(exe, EXE.read_bytes())
        self.assertLessEqual(len(exe), MAX_EXE_SIZE, f"the exe is {len(exe)} bytes")

    def test_texts_are_utf8_with_a_byte_order_mark_and_crlf_line_ends(self) -> None:
        sources = {"README.txt": REPO / "resources" / "README-windows.txt",
                   "LICENSE.txt": REPO / "LICENSE"}
        for name, source in sources.items():
            with self.subTest(entry=name):
                data = self.data[name]
                self.assertTrue(data.startswith(BOM), "no byte order mark")
                body = data[len(BOM):]
                self.assertEqual(body.count(b"\n"), body.count(b"\r\n"), "a bare LF")
                self.assertEqual(body.count(b"\r"), body.count(b"\r\n"), "a bare CR")
                # Nothing but the line ends changed, so the Japanese arrives whole.
                self.assertEqual(body.decode("utf-8").replace("\r\n", "\n"),
                                 source.read_text(encoding="utf-8"))

    def test_entries_are_dated_at_the_commit(self) -> None:
        # Or at the time the build was given, as reproducible builds give it.
        stamp = int(os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "-C", str(REPO), "log", "-1", "--format=%ct"],
            capture_output=True, text=True, check=True).stdout)
        # Zip times have a two-second step.
        expected = time.gmtime(stamp - stamp % 2)[:6]
        for info in self.infos:
            with self.subTest(entry=info.filename):
                self.assertEqual(info.date_time, expected)


if __name__ == "__main__":
    unittest.main()
