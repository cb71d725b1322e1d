"""A private X server for tests and the benchmark, and the tools that drive and watch it.

Run with Debian's /usr/bin/python3; standard library only. Typical use:

    with XSession(window_manager=True) as x:
        with x.probe(windows=[(0, 0, 200, 200)]) as probe:
            x.xdotool("mousemove", "100", "100", "click", "1")
            probe.wait_for_count("release", 1)
            print(probe.times("press"))

Everything started through a session (Xvfb, openbox, the probe, programs from spawn()) is
stopped when its with block ends, even when the block raises.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

from session import Probe, ProcessSession, SessionError, find_tool, stop, wait_until


class XSessionError(SessionError):
    """A tool of the session failed to start or answer in time."""


def find_probe() -> Path:
    """The click-probe binary: $CLICK_PROBE if set, else the one in the Linux build."""
    return find_tool("click-probe", "CLICK_PROBE")


class XSession(ProcessSession):
    """A private Xvfb on a free display, optionally with openbox and without some extensions
    (such as "XTEST"), for a with block.

    `display` is the display name (":N") and `env` an environment with DISPLAY set to it.
    """

    def __init__(self, window_manager: bool = False, size: tuple[int, int] = (1280, 1024),
                 timeout: float = 20.0, disabled_extensions: tuple[str, ...] = ()):
        super().__init__(timeout)
        self.window_manager = window_manager
        self.disabled_extensions = disabled_extensions
        self.size = size
        self.display = ""
        self._server: subprocess.Popen | None = None

    def _start(self) -> None:
        self._start_server()
        if self.window_manager:
            self._start_window_manager()

    def _start_server(self) -> None:
        read_end, write_end = os.pipe()
        width, height = self.size
        try:
            self._server = subprocess.Popen(
                # Without -noreset the server resets as its last client leaves, and drops a
                # client connecting meanwhile: a program started while xdotool looks for its
                # window then cannot open the display.
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                 "-screen", "0", f"{width}x{height}x24",
                 *(arg for name in self.disabled_extensions for arg in ("-extension", name))],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        # Xvfb writes the display number once it accepts connections.
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number.isdigit():
            raise XSessionError("Xvfb did not start (is the xvfb package installed?)")
        self.display = f":{number}"
        # An X11 session: programs that would prefer a Wayland compositor must not find one.
        self.env = {name: value for name, value in os.environ.items()
                    if name != "WAYLAND_DISPLAY"}
        self.env["DISPLAY"] = self.display

    def _start_window_manager(self) -> None:
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout,
            "openbox to take over the screen", self.timeout)

    def _stop_servers(self) -> None:
        if self._server:
            stop(self._server)
        self._server = None

    def xdotool(self, *args: str, timeout: float | None = None) -> str:
        """Runs xdotool with these arguments; returns its output without surrounding space."""
        return self.run(["xdotool", *args], timeout=timeout).stdout.strip()

    def visible_windows(self, name: str) -> list[str]:
        """The visible windows whose name matches (xdotool's extended regular expression, in
        any case), by id (decimal). A window that goes while xdotool reads it fails the search
        with an X error: a search that fails finds none this time."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return found.stdout.split() if found.returncode == 0 else []

    def wait_for_window(self, name: str, timeout: float | None = None) -> str:
        """Waits for a visible window whose name matches; returns its id (decimal)."""
        found: list[str] = []
        try:
            wait_until(lambda: found.extend(self.visible_windows(name)) or found,
                       f"a window named {name!r}", timeout or self.timeout)
        except AssertionError:
            raise XSessionError(f"no window named {name!r} appeared") from None
        return found[0]

    def probe(self, windows: list[tuple[int, int, int, int]] = (), maps: bool = False,
              keys: bool = False, path: Path | None = None) -> Probe:
        """Starts click-probe, with an absorbing window per (x, y, width, height), and
        returns it once it is ready. With maps, it also records when top-level windows are
        mapped (meaningful without a window manager); with keys, every key press."""
        args = [str(path or find_probe())] + (["--maps"] if maps else []) + \
            (["--keys"] if keys else [])
        for x, y, width, height in windows:
            args += ["--window", f"{x},{y},{width},{height}"]
        return self.start_probe(args)

    def clipboard(self) -> str | None:
        """The text on the CLIPBOARD selection, or None when nobody holds it."""
        result = self.run(["xclip", "-selection", "clipboard", "-o"], check=False)
        return result.stdout if result.returncode == 0 else None

    def set_clipboard(self, text: str) -> None:
        """Puts text on the CLIPBOARD selection (an xclip stays to serve it)."""
        # xclip forks a server that keeps stdout open: a captured stdout would never close.
        self.spawn(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   text=True).communicate(text, timeout=self.timeout)
