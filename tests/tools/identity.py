"""The program's version as project() writes it in the top-level CMakeLists.txt, the one place it
is written."""

import re
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def project_version() -> str:
    text = (REPO / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(Quenvar VERSION ([0-9.]+)[ )]", text, re.MULTILINE)
    if not found:
        raise RuntimeError("no project(Quenvar VERSION ...) in CMakeLists.txt")
    return found[1]

