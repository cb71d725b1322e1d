"""A private headless KWin (KDE Plasma's compositor) for tests, and the tools that drive it: the
tests' own kwin-fake-input for keys and the pointer, KWin's scripting over D-Bus to find windows.

    with KWinSession(data_dirs=[prefix / "share"]) as wl:
        window = wl.wait_for_window(TITLE, focused=True)
        wl.point_at(800, 600)
        wl.press("F10")

KWin offers its fake input only to a program whose desktop entry it finds through XDG_DATA_HOME
or XDG_DATA_DIRS with Exec= the program's absolute path and X-KDE-Wayland-Interfaces naming the
protocol. The session gives kwin-fake-input such an entry of its own, and the same to the tools
named in fake_input_programs; a program under test brings its installed entry (install_build)
through data_dirs, as a real install does, or goes without. KDE Frameworks 6 (KWin 6) finds
desktop entries only through an applications menu, which Plasma brings and a bare KWin lacks: the
session has one that holds every entry.
"""

from __future__ import annotations

import json
import select
import shutil
import subprocess
import threading
from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import Path

from session import find_tool, stop, wait_until
from wlsession import CompositorSession, WaylandSessionError

KWIN = Path("/usr/bin/kwin_wayland")


def _key_codes() -> dict[str, int]:
    """Linux key codes (linux/input-event-codes.h) by xkb name, for KWin's default US layout."""
    codes = {"Escape": 1, "BackSpace": 14, "Tab": 15, "Return": 28, "space": 57,
             "F10": 68, "F11": 87, "F12": 88, "ctrl": 29, "shift": 42, "alt": 56}
    codes.update({digit: 2 + i for i, digit in enumerate("1234567890")})
    for row, first in (("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44)):
        codes.update({letter: first + i for i, letter in enumerate(row)})
    return codes


KEY_CODES = _key_codes()


def find_fake_input() -> Path:
    """The kwin-fake-input binary: $KWIN_FAKE_INPUT if set, else the Linux build's; its
    absolute path, which its desktop entry names."""
    return find_tool("kwin-fake-input", "KWIN_FAKE_INPUT").resolve()


def install_build(build: Path, prefix: Path) -> Path:
    """Installs a build (cmake --install) into prefix as a package puts it under /usr: the
    program in bin/, its desktop entry, whose Exec= names that program, in share/applications, its
    icons in share/icons. Returns the program's path."""
    result = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"cmake --install failed:\n{result.stdout}{result.stderr}")
    return prefix / "bin" / "quenvar"


def fake_input_entry(name: str, program: Path) -> str:
    """A desktop entry that has KWin offer its fake input to program."""
    return ("[Desktop Entry]\nType=Application\n"
            f"Name={name}\nExec={program}\nNoDisplay=true\n"
            "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")


@dataclass(frozen=True)
class KWinWindow:
    """A window as KWin shows it: its title, the desktop entry KWin tied it to (which gives its
    icon), whether it is the active one (with the keyboard focus), and its content area (x, y,
    width, height; decorations excluded) in output coordinates."""

    title: str
    desktop_file: str
    focused: bool
    content: tuple[int, int, int, int]


def _rect(geometry: dict) -> tuple[int, int, int, int]:
    return tuple(round(geometry[key]) for key in ("x", "y", "width", "height"))


# Every desktop entry in the XDG data folders.
APPLICATIONS_MENU = """<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN"
 "http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">
<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>
"""

# Prints every window on one line after a marker; KWin writes a script's print() to its stderr.
# KWin 6 calls the list windowList(), KWin 5 clientList().
WINDOWS_SCRIPT = """
const windows = workspace.%s();
const found = [];
for (let i = 0; i < windows.length; ++i) {
    const w = windows[i];
    found.push({title: w.caption, desktopFile: w.desktopFileName, active: w.active,
                content: w.bufferGeometry});
}
print("%s " + JSON.stringify(found));
"""


def kwin_version(kwin: Path) -> tuple[int, ...]:
    """KWin's version as it reports it ("kwin 6.3.6")."""
    answer = subprocess.run([str(kwin), "--version"], capture_output=True, text=True).stdout
    return tuple(int(part) for part in answer.split()[-1].split("."))


class KWinSession(CompositorSession):
    """KWin headless (5.27 on Debian 12, 6.3 on Debian 13; its virtual backend, QPainter
    compositing) on one output of `size`. data_dirs go before the system's in KWin's
    XDG_DATA_DIRS; the programs in fake_input_programs get desktop entries that have KWin offer
    them its fake input. With xwayland, X11 programs run too: `env` then carries DISPLAY."""

    def __init__(self, size: tuple[int, int] = (1024, 768), data_dirs: Sequence[Path] = (),
                 xwayland: bool = False, timeout: float = 20.0,
                 fake_input_programs: Sequence[Path] = ()):
        super().__init__(timeout=timeout)
        self.size = size
        self.data_dirs = list(data_dirs)
        self.fake_input_programs = [program.resolve() for program in fake_input_programs]
        self.xwayland = xwayland
        self._fake_input: subprocess.Popen | None = None
        self._fake_input_lock = threading.Lock()
        self._queries = 0
        self.version: tuple[int, ...] = ()

    def _start_compositor(self) -> None:
        # The packaged binary carries a file capability that containers may refuse to grant; a
        # plain copy runs anywhere, and keeps its name, by which Qt finds KWin's own plugins.
        kwin = self.runtime_dir / "bin" / "kwin_wayland"
        kwin.parent.mkdir()
        shutil.copy(KWIN, kwin)
        self.version = kwin_version(kwin)
        menus = self.runtime_dir / ".config" / "menus"  # KWin's HOME is the runtime directory
        menus.mkdir(parents=True)
        (menus / "applications.menu").write_text(APPLICATIONS_MENU)
        data_home = self.runtime_dir / "share"
        (data_home / "applications").mkdir(parents=True)
        fake_input = find_fake_input()
        for program in (fake_input, *self.fake_input_programs):
            (data_home / "applications" / f"{program.name}.desktop").write_text(
                fake_input_entry(program.name, program))

        width, height = self.size
        args = [str(kwin), "--virtual", "--width", str(width), "--height", str(height),
                "--socket", "wayland-kwin", "--no-lockscreen"]
        display_file = self.runtime_dir / "display"
        if self.xwayland:
            # KWin gives the programs it starts the X display it made.
            report = self.runtime_dir / "report-display"
            report.write_text(f"#!/bin/sh\nprintenv DISPLAY > {display_file}\n")
            report.chmod(0o755)
            args += ["--xwayland", str(report)]
        data_dirs = [*map(str, self.data_dirs), "/usr/local/share", "/usr/share"]
        self.start_compositor(
            args,
            self.compositor_env(KWIN_COMPOSE="Q", XDG_DATA_HOME=str(data_home),
                                XDG_DATA_DIRS=":".join(data_dirs)),
            log=self.runtime_dir / "compositor.log")
        self.wayland_display = self.wait_for_socket("wayland-kwin").name
        self.env["WAYLAND_DISPLAY"] = self.wayland_display
        # As in a Plasma session: the desktop portal picks its backends by it.
        self.env["XDG_CURRENT_DESKTOP"] = "KDE"
        wait_until(lambda: "true" in self._dbus("org.freedesktop.DBus", "/",
                                                "org.freedesktop.DBus.NameHasOwner",
                                                "string:org.kde.KWin"),
                   "KWin to take its name on the session bus", self.timeout)
        if self.xwayland:
            wait_until(lambda: display_file.exists() and display_file.read_text().strip() != "",
                       "KWin to name its XWayland display", self.timeout)
            self.env["DISPLAY"] = display_file.read_text().strip()
        self._start_fake_input(fake_input)

    def _start_fake_input(self, program: Path) -> None:
        # Started before any program it drives: its device gives the seat a pointer, and windows
        # made after that have it from the start.
        self._fake_input = self.spawn([str(program)], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      bufsize=1)
        if self._fake_input_answer() != ["ready"]:
            raise WaylandSessionError(
                f"kwin-fake-input did not start: {self._fake_input_failure()}")

    def _fake_input_answer(self) -> list[str]:
        """The next line kwin-fake-input writes, split; empty if none comes in time."""
        ready, _, _ = select.select([self._fake_input.stdout], [], [], self.timeout)
        return self._fake_input.stdout.readline().split() if ready else []

    def _fake_input_failure(self) -> str:
        stop(self._fake_input)
        return self._fake_input.stderr.read().strip()

    def fake_input(self, request: str) -> int:
        """Sends one request to kwin-fake-input ("key CODE 1|0", "motion X Y", "button CODE
        1|0"); returns, once KWin has handled it, the CLOCK_MONOTONIC time (ns) it was sent."""
        with self._fake_input_lock:
            try:
                self._fake_input.stdin.write(request + "\n")
                self._fake_input.stdin.flush()
                answer = self._fake_input_answer()
            except BrokenPipeError:
                answer = []
            if len(answer) != 2 or answer[0] != "done":
                raise WaylandSessionError(
                    f"kwin-fake-input failed on {request!r}: {self._fake_input_failure()}")
            return int(answer[1])

    def _dbus(self, destination: str, path: str, method: str, *args: str) -> str:
        return self.run(["dbus-send", "--session", "--print-reply=literal",
                         f"--dest={destination}", path, method, *args]).stdout

    def windows(self) -> list[KWinWindow]:
        """Every window KWin manages, as its scripting sees them."""
        # The script's line shares the log with KWin's other output, which can land in its
        # middle; a line that does not read as the list is asked for again.
        for _ in range(3):
            found = self._listed_windows()
            if found is not None:
                return [KWinWindow(w["title"], w["desktopFile"], w["active"], _rect(w["content"]))
                        for w in found]
        raise WaylandSessionError("KWin's list of windows came garbled three times: "
                                  f"{self.compositor_log()}")

    def _listed_windows(self) -> list[dict] | None:
        """The windows one run of the listing script printed, or None if its line is garbled."""
        self._queries += 1
        marker = f"quenvar-windows-{self._queries}"
        script = self.runtime_dir / f"{marker}.js"
        script.write_text(WINDOWS_SCRIPT % (
            "windowList" if self.version >= (6,) else "clientList", marker))
        self._dbus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript",
                   f"string:{script}", f"string:{marker}")
        self._dbus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.start")
        answer: list[str] = []

        def printed() -> bool:
            log = (self.runtime_dir / "compositor.log").read_text(errors="replace")
            # Only whole lines: the log may be read while KWin is still writing the last one.
            whole_lines = log[:log.rfind("\n") + 1].splitlines()
            answer[:] = [line.partition(f"{marker} ")[2] for line in whole_lines
                         if f"{marker} " in line]
            return bool(answer)

        try:
            wait_until(printed, "KWin to run the script that lists its windows", self.timeout)
        finally:
            self._dbus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript",
                       f"string:{marker}")
        try:
            return json.loads(answer[0])
        except json.JSONDecodeError:
            return None

    def point_at(self, x: int, y: int) -> None:
        self.fake_input(f"motion {x} {y}")

    def press(self, *keys: str) -> None:
        for key in keys:
            *modifiers, name = key.split("+")
            for modifier in modifiers:
                self.fake_input(f"key {KEY_CODES[modifier]} 1")
            self.fake_input(f"key {KEY_CODES[name]} 1")
            self.fake_input(f"key {KEY_CODES[name]} 0")
            for modifier in reversed(modifiers):
                self.fake_input(f"key {KEY_CODES[modifier]} 0")

    def type(self, text: str) -> None:
        for character in text:
            if character == " ":
                self.press("space")
            else:
                self.press(f"shift+{character.lower()}" if character.isupper() else character)
