"""The .deb on a minimal Debian 13, installed with apt as its users install it: apt brings a face
for the window's Japanese texts, which such a system lacks, and the window shows its texts in the
face of the README's screenshot.

Runs inside the Debian 13 root with its Python, by ctest or by hand (see debian13root.py):
    tests/debian13/debian13root.py run -C tests/debian13 -- python3 -B -m unittest -v test_deb
It first purges the package, with what apt brought for it, and leaves it installed for the tests
that follow. $QUENVAR_PACKAGE_DIR names the package folder, $QUENVAR_BUILD where the window's
screenshot is kept.
"""

from __future__ import annotations

import os
import subprocess
import sys
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "tools"))

from quenvar_driver import CONTROLS, QuenvarWindow  # noqa: E402
from xsession import XSession  # noqa: E402

PACKAGES = Path(os.environ.get("QUENVAR_PACKAGE_DIR", REPO / "build" / "packages"))
BUILD = Path(os.environ.get("QUENVAR_BUILD", "/build"))
README_SCREENSHOT = REPO / "docs" / "quenvar-linux.png"
APT_GET = ["apt-get", "--yes", "--quiet"]

# Every character of the labels and buttons.
WINDOW_TEXTS = "クリック間隔カウント開始停止終了()SPX"


def text_areas() -> dict[str, tuple[int, int, int, int]]:
    """Where each static text is drawn, in client coordinates: each label with all the room
    before the field after it and above the buttons (a face too wide for it runs on there), each
    button's caption inside its frame."""
    field_left, _, field_width, _ = CONTROLS["edtClick"]
    field_right, count_left = field_left + field_width, CONTROLS["edtCount"][0]
    buttons_top = CONTROLS["btnStart"][1]

    def inside_frame(control: str) -> tuple[int, int, int, int]:
        left, top, width, height = CONTROLS[control]
        return left + 4, top + 4, width - 8, height - 8

    return {
        "クリック間隔": (0, 0, field_left, buttons_top),
        "カウント": (field_right, 0, count_left - field_right, buttons_top),
        "開始(S)": inside_frame("btnStart"),
        "停止(P)": inside_frame("btnStop"),
        "終了(X)": inside_frame("btnExit"),
    }


def run(*args: str, cwd: Path | None = None) -> str:
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed: {result.stdout}{result.stderr}")
    return result.stdout


def faces_covering(text: str) -> list[str]:
    """The families of the installed faces that have every character of text, as fontconfig
    lists them."""
    charset = " ".join(f"{ord(character):x}" for character in sorted(set(text)))
    return sorted(set(run("fc-list", f":charset={charset}", "family").splitlines()))


def gray_pixels(image: Path) -> tuple[int, bytes]:
    """The image's width and its pixels, one byte of lightness each, row by row."""
    pgm = subprocess.run(["convert", str(image), "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                         capture_output=True, check=True).stdout
    _, width, _, _, pixels = pgm.split(maxsplit=4)
    return int(width), pixels


def ink_boxes(image: Path) -> dict[str, tuple[int, int, int, int] | None]:
    """For each static text, the box (left, top, right, bottom) of its dark pixels: where the
    face puts its glyphs and how wide it draws them, whatever the smoothing."""
    width, pixels = gray_pixels(image)
    boxes = {}
    for text, (left, top, area_width, area_height) in text_areas().items():
        dark = [(x, y) for y in range(top, top + area_height)
                for x in range(left, left + area_width) if pixels[y * width + x] < 128]
        boxes[text] = (min(x for x, _ in dark), min(y for _, y in dark),
                       max(x for x, _ in dark), max(y for _, y in dark)) if dark else None
    return boxes


def purge() -> None:
    """Purges the package and what apt brought for it. The face stays by default where another
    package suggests one (poppler-data, which the tools bring, does)."""
    if subprocess.run(["dpkg-query", "--status", "quenvar"], capture_output=True).returncode == 0:
        run(*APT_GET, "purge", "quenvar")
        run(*APT_GET, "-o", "APT::AutoRemove::SuggestsImportant=false", "autoremove", "--purge")


class DebOnDebian13(unittest.TestCase):

    @classmethod
    def setUpClass(cls) -> None:
        (cls.deb,) = PACKAGES.glob("quenvar_*.deb")
        purge()
        cls.faces_before = faces_covering(WINDOW_TEXTS)
        run(*APT_GET, "install", f"./{cls.deb.name}", cwd=PACKAGES)
        cls.faces_after = faces_covering(WINDOW_TEXTS)

    def test_apt_installs_the_built_package(self) -> None:
        status = run("dpkg-query", "--show", "--showformat=${Status} ${Version}", "quenvar")
        self.assertEqual(status, "install ok installed " + run(
            "dpkg-deb", "--field", str(self.deb), "Version").strip())

    def test_apt_brings_a_face_for_the_window_texts(self) -> None:
        self.assertEqual(self.faces_before, [],
                         "the minimal system had such a face before: the test shows nothing")
        self.assertNotEqual(self.faces_after, [], "no installed face has all the window's texts")

    def test_window_draws_its_texts_as_the_readme_screenshot_does(self) -> None:
        # The README's screenshot was taken on Debian 12 with Qt 6.4 and IPAPGothic. Other faces
        # put their glyphs elsewhere or draw them wider (Noto Sans CJK JP runs the first label
        # into its field); Qt's smoothing may change a pixel's shade, not a glyph's place.
        screenshot = BUILD / "quenvar-window-debian13.png"
        BUILD.mkdir(parents=True, exist_ok=True)
        with XSession() as session:
            session.env.pop("QT_QPA_PLATFORM", None)
            app = QuenvarWindow(session, ["/usr/bin/quenvar"], stdout=subprocess.DEVNULL)
            session.run(["import", "-window", app.window, str(screenshot)])
        expected, seen = ink_boxes(README_SCREENSHOT), ink_boxes(screenshot)
        for text, box in expected.items():
            with self.subTest(text=text):
                self.assertIsNotNone(seen[text], f"nothing drawn (see {screenshot})")
                self.assertLessEqual(max(abs(a - b) for a, b in zip(box, seen[text])), 1,
                                     f"drawn at {seen[text]}, the README's at {box}, in "
                                     f"{screenshot}; faces: {self.faces_after}")


if __name__ == "__main__":
    unittest.main()
