"""What the Linux install puts where, shared by the tests of the install tree, the .deb and its
installation. Debian's Python, standard library only."""

from __future__ import annotations

import configparser
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
ICON_SIZES = tuple(int(size) for size in (REPO / "resources/icon/sizes").read_text().split())
# KWin offers its fake-input protocol only to programs whose desktop entry names it.
KWIN_FAKE_INPUT = "org_kde_kwin_fake_input"


def installed_files(app_id: str) -> set[str]:
    """Every file the install writes, relative to the prefix."""
    icons = {f"share/icons/hicolor/{size}x{size}/apps/{app_id}.png" for size in ICON_SIZES}
    return icons | {
        "bin/quenvar",
        f"share/applications/{app_id}.desktop",
        f"share/metainfo/{app_id}.metainfo.xml",
        "share/dbus-1/interfaces/org.quenvar.Quenvar1.xml",
        f"share/icons/hicolor/scalable/apps/{app_id}.svg",
        "share/man/man1/quenvar.1.gz",
        "share/doc/quenvar/copyright",
        "share/doc/quenvar/changelog.gz",
    }


def desktop_entry(path: Path, group: str = "Desktop Entry") -> dict[str, str]:
    """The keys of a desktop file's group ([Desktop Entry] unless another is named), localised
    ones as "Comment[ja]"."""
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return dict(parser[group])


def png_size(path: Path) -> tuple[int, int]:
    """Width and height from a PNG's header."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError(f"{path} is not a PNG")
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
