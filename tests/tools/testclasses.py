"""Prints the test classes of a unittest module, one a line: those in which the loader finds
tests, inherited ones included. CMake makes a ctest entry of each (cmake/PythonTests.cmake), so
that a class added to a module runs without being listed anywhere else.

    /usr/bin/python3 -B testclasses.py MODULE.py
"""

import importlib
import sys
import unittest
from pathlib import Path


def test_classes(suite: unittest.TestSuite, module: str) -> list[str]:
    names: list[str] = []
    for test in suite:
        found = (test_classes(test, module) if isinstance(test, unittest.TestSuite)
                 else [type(test).__name__] if type(test).__module__ == module else [])
        names += [name for name in found if name not in names]
    return names


def main() -> None:
    path = Path(sys.argv[1]).resolve()
    sys.path.insert(0, str(path.parent))
    module = importlib.import_module(path.stem)
    print("\n".join(test_classes(unittest.defaultTestLoader.loadTestsFromModule(module),
                                 module.__name__)))


if __name__ == "__main__":
    main()
