"""Quenvar's window, started and handled from outside as a user would: keys and typing, the
pointer moved over its controls, and on an X display field texts read back through the
clipboard. One driver for the Linux program on X11 and on Wayland compositors, and for
Quenvar.exe under wine, used by the end-to-end tests and the benchmark.

Run with Debian's /usr/bin/python3; standard library only.
"""

from __future__ import annotations

import re
import subprocess
import tempfile
import time
from typing import Callable

from identity import project_version
from session import wait_until
from wlsession import CompositorSession
from xsession import XSession

TITLE = f"Quenvar (v{project_version()})"
# xdotool takes the name as an extended regular expression; this one matches the title, alone or
# with the click options that differ from the defaults after it ("Quenvar (v1.2.3.4) [右 5回]").
TITLE_PATTERN = "^" + re.escape(TITLE) + r"( \[[^]]+\])?$"

# Client-area rectangles of the controls in the window's design: left, top, width, height.
CONTROLS = {
    "edtClick": (88, 8, 50, 20),
    "edtCount": (192, 8, 49, 20),
    "btnStart": (8, 40, 75, 25),
    "btnStop": (88, 40, 75, 25),
    "btnExit": (168, 40, 75, 25),
}
TAB_ORDER = ("btnStart", "btnStop", "btnExit", "edtClick", "edtCount")
SETTINGS_TITLE = "クリックの設定"


def client_geometry(session: XSession, window: str) -> tuple[int, int, int, int]:
    """The client area of a window: left, top, width, height on the screen. Under a reparenting
    window manager only xwininfo's "Absolute upper-left" is the client area's true position."""
    info = session.run(["xwininfo", "-id", window]).stdout
    fields = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    return tuple(int(re.search(rf"{name}:\s+(-?\d+)", info)[1]) for name in fields)


def tabs_between(start: str, end: str) -> list[str]:
    """The shortest run of Tab or Shift+Tab keys that moves the focus from one control to
    another."""
    forward = (TAB_ORDER.index(end) - TAB_ORDER.index(start)) % len(TAB_ORDER)
    backward = len(TAB_ORDER) - forward
    return ["Tab"] * forward if forward <= backward else ["shift+Tab"] * backward


class _Launch:
    """One launch of the program, whatever the display: its process, its stderr, and the
    keyboard and pointer use that is the same everywhere. Subclasses supply press, type,
    move_pointer and the client area's origin."""

    origin: tuple[int, int]

    def __init__(self, session: XSession | CompositorSession, command: list[str],
                 popen_args: dict):
        """Starts command in the session; stdin is closed, and stderr is kept for stderr()
        unless popen_args redirect it."""
        self.session = session
        self._stderr = None
        if "stderr" not in popen_args:
            self._stderr = popen_args["stderr"] = tempfile.TemporaryFile("w+")
            session.on_close(self._stderr.close)
        self.launched_ns = time.monotonic_ns()
        self.process = session.spawn(command, stdin=subprocess.DEVNULL, **popen_args)

    def press(self, *keys: str) -> None:
        raise NotImplementedError

    def type(self, text: str) -> None:
        raise NotImplementedError

    def move_pointer(self, x: int, y: int) -> None:
        raise NotImplementedError

    def enter_interval(self, text: str) -> None:
        """From the first focus (Start), tabs into the interval field, which keyboard entry
        selects, and types over its text; the field keeps the focus."""
        self.press(*tabs_between("btnStart", "edtClick"))
        self.type(text)

    def point_at(self, control: str) -> None:
        left, top, width, height = CONTROLS[control]
        self.move_pointer(self.origin[0] + left + width // 2, self.origin[1] + top + height // 2)

    def stderr(self) -> str:
        """What the program wrote to stderr so far (when the driver kept it)."""
        if not self._stderr:
            return ""
        self._stderr.seek(0)
        return self._stderr.read()

    def running(self) -> bool:
        return self.process.poll() is None

    def wait_for_exit(self, timeout: float = 15.0) -> int:
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs {timeout} s later") from None


class QuenvarWindow(_Launch):
    """One launch of the program and its window on an X display."""

    def __init__(self, session: XSession, command: list[str], *, focus: bool = True,
                 visible_only: bool = True, key_delay_ms: int | None = None,
                 timeout: float = 30.0, **popen_args):
        """Starts command on the session's display and waits for a new window of the program
        (visible_only=False finds one that starts minimised); with focus, until it has the
        keyboard focus too, since keys sent before would go elsewhere. popen_args go to Popen."""
        self.key_delay = ["--delay", str(key_delay_ms)] if key_delay_ms is not None else []
        self._visible_only = visible_only
        self.session = session
        earlier = set(self._windows())
        super().__init__(session, command, popen_args)
        found: list[str] = []
        wait_until(lambda: found.extend(set(self._windows()) - earlier) or found,
                   "the program's window", timeout=timeout)
        self.window = found[0]
        if focus:
            self.wait_for_focus()
        left, top, _, _ = client_geometry(session, self.window)
        self.origin = (left, top)

    def _windows(self) -> list[str]:
        visible = ["--onlyvisible"] if self._visible_only else []
        found = self.session.run(["xdotool", "search", *visible, "--name", TITLE_PATTERN],
                                 check=False)
        return found.stdout.split()

    def wait_for_focus(self) -> None:
        # Before any window has it, xdotool fails on the root's focus: not yet, rather than
        # an error.
        wait_until(lambda: self.session.run(["xdotool", "getwindowfocus"], check=False)
                   .stdout.strip() == self.window,
                   "the program's window to take the keyboard focus")

    def press(self, *keys: str) -> None:
        self.session.xdotool("key", *self.key_delay, *keys)

    def type(self, text: str) -> None:
        # After "--", a text that begins with "-" is not taken for an option.
        self.session.xdotool("type", *self.key_delay, "--", text)

    def move_pointer(self, x: int, y: int) -> None:
        self.session.xdotool("mousemove", str(x), str(y))

    def click_on(self, control: str) -> None:
        """A real click through the X server; the pointer stays there."""
        self.point_at(control)
        self.session.xdotool("click", "1")

    def copy(self, *keys: str) -> str:
        """Presses keys, then Ctrl+C, and returns what the program put on the clipboard."""
        sentinel = f"nothing copied {time.monotonic_ns()}"
        self.session.set_clipboard(sentinel)
        wait_until(lambda: self.session.clipboard() == sentinel, "xclip to hold the clipboard")
        self.press(*keys, "ctrl+c")
        copied: list[str] = []

        def changed() -> bool:
            copied[:] = [self.session.clipboard() or sentinel]
            return copied[0] != sentinel

        wait_until(changed, f"the program to copy after {' '.join(keys)} ctrl+c")
        return copied[0]

    def count_text(self, focus: str) -> str:
        """The count field's text: tabs there from the focused control (keyboard entry selects
        the text), copies it, and tabs back."""
        text = self.copy(*tabs_between(focus, "edtCount"))
        self.press(*tabs_between("edtCount", focus))
        return text

    def client_size(self) -> tuple[int, int]:
        _, _, width, height = client_geometry(self.session, self.window)
        return width, height

    def title(self) -> str:
        return self.session.xdotool("getwindowname", self.window)

    def menus(self) -> list[str]:
        """The program's pop-up menus on the screen: its visible override-redirect windows."""
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--class", "quenvar"],
                                 check=False).stdout.split()
        return [window for window in found if "Override Redirect State: yes" in self.session.run(
            ["xwininfo", "-id", window], check=False).stdout]

    def open_settings(self, open_menu: Callable[[], None] | None = None) -> str:
        """Opens the window's context menu by open_menu() (by default the Menu key), takes its
        one item by its access key, and returns the settings dialog once it has the keyboard
        focus."""
        (open_menu or (lambda: self.press("Menu")))()
        wait_until(self.menus, "the context menu")
        self.press("o")
        dialog = self.session.wait_for_window("^" + SETTINGS_TITLE + "$")
        wait_until(lambda: self.session.xdotool("getwindowfocus") == dialog,
                   "the settings dialog to take the keyboard focus")
        return dialog


class WaylandQuenvarWindow(_Launch):
    """One launch of the program and its window in a Wayland compositor's session; keys and
    the pointer go through the session (see wlsession.CompositorSession)."""

    def __init__(self, session: CompositorSession, command: list[str], *, focus: bool = True,
                 timeout: float = 30.0, before_window: Callable[[], None] = lambda: None,
                 title: str = TITLE, **popen_args):
        """Starts command in the session, does before_window (what the user must do before the
        window comes, such as answering the desktop's permission dialog), and waits for its
        window by its title, which click options lengthen (with focus, until it has the keyboard
        focus too). popen_args go to Popen."""
        super().__init__(session, command, popen_args)
        before_window()
        self.window = session.wait_for_window(title, focused=focus, timeout=timeout)
        self.origin = self.window.content[:2]

    def press(self, *keys: str) -> None:
        self.session.press(*keys)

    def type(self, text: str) -> None:
        self.session.type(text)

    def move_pointer(self, x: int, y: int) -> None:
        self.session.point_at(x, y)

    def client_size(self) -> tuple[int, int]:
        return tuple(self.window.content[2:])
