"""Checks the identity of Quenvar.exe, as built or as packaged in the Windows zip: its version
record, icon, manifest and imports, and that it is a 32-bit Windows GUI program.

Usage: /usr/bin/python3 check_pe.py path/to/Quenvar.exe|path/to/Quenvar-VERSION-win32.zip VERSION
"""

import re
import struct
import sys
import unittest
import zipfile

import pefile

DESCRIPTION = "タイマで定期的にクリックするソフト"
IDENTITY_STRINGS = {
    "FileDescription": DESCRIPTION,
    "Comments": DESCRIPTION,
    "ProductName": "Quenvar",
    "InternalName": "Quenvar",
    "OriginalFilename": "Quenvar.exe",
    "CompanyName": "",
    "LegalTrademarks": "",
}
JAPANESE_SHIFT_JIS = (0x0411, 932)
# Every one of these ships with Windows; the C and C++ runtimes are linked into the exe.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "winmm.dll",
               "msvcrt.dll"}

VS_FF_DEBUG, VS_FF_PRERELEASE, VS_FF_PATCHED = 0x1, 0x2, 0x4
VOS__WINDOWS32 = 0x4
VFT_APP = 0x1
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]

EXE_PATH = ""
VERSION = ""


def load(path: str) -> pefile.PE:
    """The exe at path, or the one a zip at path holds."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return pefile.PE(data=archive.read("Quenvar.exe"))
    return pefile.PE(path)


def version_strings(pe: pefile.PE) -> dict[str, dict[str, str]]:
    """The version record's string tables, by language and code page ("041103A4")."""
    tables = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            tables[table.LangID.decode()] = {
                key.decode(): value.decode("utf-8") for key, value in table.entries.items()}
    return tables


def resource_data(pe, type_id):
    """The data of every resource of one type, as (name, bytes)."""
    found = []
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != type_id:
            continue
        for named in entry.directory.entries:
            name = str(named.name) if named.name is not None else named.id
            for language in named.directory.entries:
                data = language.data.struct
                found.append((name, pe.get_data(data.OffsetToData, data.Size)))
    return found


class QuenvarExe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = load(EXE_PATH)

    def test_version_strings_are_exactly_the_program_identity(self):
        expected = {**IDENTITY_STRINGS, "FileVersion": VERSION, "ProductVersion": VERSION}
        self.assertEqual(version_strings(self.pe), {"041103A4": expected})

    def test_translation_is_japanese_in_shift_jis(self):
        translations = [var.entry[b"Translation"] for info in self.pe.FileInfo[0]
                        for var in getattr(info, "Var", [])]
        self.assertEqual(translations, ["0x%04x 0x%04x" % JAPANESE_SHIFT_JIS])

    def test_fixed_file_info(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        major, minor, patch, tweak = (int(part) for part in VERSION.split("."))
        version = (major << 16 | minor, patch << 16 | tweak)
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), version)
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), version)
        self.assertEqual(fixed.FileFlags & fixed.FileFlagsMask, 0)
        # The mask must cover the flags, or a zero above would say nothing about them.
        self.assertEqual(fixed.FileFlagsMask & (VS_FF_DEBUG | VS_FF_PRERELEASE | VS_FF_PATCHED),
                         VS_FF_DEBUG | VS_FF_PRERELEASE | VS_FF_PATCHED)
        self.assertEqual(fixed.FileOS, VOS__WINDOWS32)
        self.assertEqual(fixed.FileType, VFT_APP)

    def test_is_a_32_bit_windows_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_main_icon_is_32_and_16_pixels_in_16_colours(self):
        groups = dict(resource_data(self.pe, RT_GROUP_ICON))
        self.assertIn("MAINICON", groups)
        group = groups["MAINICON"]
        _, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((kind, count), (1, 2))
        listed, stored = [], []
        icons = dict(resource_data(self.pe, RT_ICON))
        for index in range(count):
            width, height, colours, _, _, bits, _, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * index)
            listed.append((width, height, colours, bits))
            # The image itself: a bitmap header whose height counts the mask too.
            _, image_width, image_height, _, image_bits = struct.unpack_from(
                "<IiiHH", icons[icon_id])
            stored.append((image_width, image_height // 2, image_bits))
        self.assertCountEqual(listed, [(32, 32, 16, 4), (16, 16, 16, 4)])
        self.assertCountEqual(stored, [(32, 32, 4), (16, 16, 4)])

    def test_manifest_asks_for_dpi_awareness_common_controls_6_and_the_invoker_level(self):
        manifests = resource_data(self.pe, RT_MANIFEST)
        self.assertEqual([name for name, _ in manifests], [1])
        text = manifests[0][1].decode("utf-8")
        self.assertRegex(text, r"<dpiAware[^>]*>\s*true\s*</dpiAware>")
        self.assertRegex(text, r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"')
        self.assertIn('level="asInvoker"', text)
        # The common controls Windows loads are of the architecture named here: the exe's own.
        self.assertEqual(re.findall(r'processorArchitecture="([^"]*)"', text), ["x86", "x86"])

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imported, SYSTEM_DLLS)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    VERSION = sys.argv.pop()
    EXE_PATH = sys.argv.pop()
    unittest.main(verbosity=2)
