"""The Windows build is reproducible: the same sources, copied to two folders of different names
and lengths and built there from scratch, give byte-identical exes and zips.

Run by ctest, or by hand from this folder with Debian's Python (it takes minutes):
    /usr/bin/python3 -B -m unittest -v test_reproducible
"""

from __future__ import annotations

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def git(*args: str) -> str:
    return subprocess.run(["git", "-C", str(REPO), *args], capture_output=True, text=True,
                          check=True).stdout


def copy_sources(destination: Path) -> None:
    """The files git knows or would add, as they are in the working tree."""
    names = git("ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0")
    for name in filter(None, names):
        source = REPO / name
        if source.is_file():  # a tracked file may be deleted in the working tree
            (destination / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, destination / name)


def build_zip(source: Path, epoch: str) -> Path:
    """Builds the zip with the win32 preset, tests left out; returns its path. The copy has no
    git history to date the zip by, so the zip alone is given the commit's time: the compiler and
    linker, which also honour SOURCE_DATE_EPOCH, must be reproducible without it."""
    plain = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    steps = ((["cmake", "--preset", "win32", "-DBUILD_TESTING=OFF"], plain),
             (["cmake", "--build", "--preset", "win32", "--target", "quenvar"], plain),
             (["cmake", "--build", "--preset", "win32", "--target", "win32-zip"],
              {**plain, "SOURCE_DATE_EPOCH": epoch}))
    for command, env in steps:
        result = subprocess.run(command, cwd=source, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed in {source}:\n"
                                 f"{result.stdout}{result.stderr}")
    (zip_path,) = (source / "build" / "packages").glob("Quenvar-*-win32.zip")
    return zip_path


class ReproducibleBuild(unittest.TestCase):

    def test_two_folders_give_the_same_exe_and_zip(self) -> None:
        epoch = git("log", "-1", "--format=%ct").strip()
        built = []
        for prefix in ("quenvar-a-", "quenvar-reproducible-build-b-"):
            root = Path(tempfile.mkdtemp(prefix=prefix))
            self.addCleanup(shutil.rmtree, root)
            copy_sources(root)
            zip_path = build_zip(root, epoch)
            built.append({"exe": (root / "build" / "win32" / "Quenvar.exe").read_bytes(),
                          "zip": zip_path.read_bytes()})
        for kind in ("exe", "zip"):
            sums = [hashlib.sha256(files[kind]).hexdigest() for files in built]
            print(f"{kind}: {sums[0]}  {sums[1]}")
            self.assertEqual(sums[0], sums[1], f"the two {kind}s differ")


if __name__ == "__main__":
    unittest.main()
