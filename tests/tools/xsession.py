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
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

REPO = Path(__file__).resolve().parents[2]
DEFAULT_PROBE = REPO / "build" / "linux" / "tests" / "tools" / "click-probe"


class XSessionError(RuntimeError):
    """A tool of the session failed to start or answer in time."""


def wait_until(condition: Callable[[], bool], what: str, timeout: float = 10.0) -> None:
    """Polls condition every 20 ms until it holds; fails the test, naming what it waited for,
    after timeout seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.02)


def find_probe() -> Path:
    """The click-probe binary: $CLICK_PROBE if set, else the one in the Linux build."""
    path = Path(os.environ.get("CLICK_PROBE", DEFAULT_PROBE))
    if not os.access(path, os.X_OK):
        raise XSessionError(
            f"click-probe not found at {path}: build it (cmake --build --preset linux "
            "--target click-probe) or set CLICK_PROBE")
    return path


def _stop(process: subprocess.Popen, grace: float = 3.0) -> None:
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


@dataclass(frozen=True)
class ClickEvent:
    """One event as the probe saw it: kind is "press" or "release" of a button, or "key" (a key
    press, with its keycode as button); ns is CLOCK_MONOTONIC nanoseconds on receipt
    (comparable with time.monotonic_ns())."""

    kind: str
    button: int
    ns: int


class Probe:
    """A running click-probe. A reader thread collects its events as they come."""

    def __init__(self, process: subprocess.Popen, timeout: float = 10.0):
        self._process = process
        self._events: list[ClickEvent] = []
        self._maps: list[tuple[int, int]] = []
        # Where the pointer entered or moved to on the window; None: it left.
        self._pointer: list[tuple[int, int] | None] = []
        self._focus: list[bool] = []  # the window taking (True) or losing the keyboard focus
        self._changed = threading.Condition()
        self._ready = False
        self._finished = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        with self._changed:
            if not self._changed.wait_for(lambda: self._ready or self._finished, timeout):
                raise XSessionError(f"click-probe not ready after {timeout} s")
        if not self._ready:
            raise XSessionError(f"click-probe ended before it was ready: {self._stderr()}")

    def _stderr(self) -> str:
        self._process.wait()
        return self._process.stderr.read().strip() if self._process.stderr else ""

    def _read(self) -> None:
        for line in self._process.stdout:
            fields = line.split()
            with self._changed:
                if fields == ["ready"]:
                    self._ready = True
                elif len(fields) == 3 and fields[0] in ("press", "release", "key"):
                    self._events.append(ClickEvent(fields[0], int(fields[1]), int(fields[2])))
                elif len(fields) == 3 and fields[0] == "map":
                    self._maps.append((int(fields[1], 16), int(fields[2])))
                elif len(fields) == 4 and fields[0] in ("enter", "motion"):
                    self._pointer.append((int(fields[1]), int(fields[2])))
                elif len(fields) == 2 and fields[0] == "leave":
                    self._pointer.append(None)
                elif len(fields) == 2 and fields[0] in ("focus", "unfocus"):
                    self._focus.append(fields[0] == "focus")
                self._changed.notify_all()
        with self._changed:
            self._finished = True
            self._changed.notify_all()

    def events(self, button: int | None = 1) -> list[ClickEvent]:
        """A copy of the events seen so far, for one button (or all when button is None)."""
        with self._changed:
            return [e for e in self._events if button is None or e.button == button]

    def times(self, kind: str, button: int = 1) -> list[int]:
        """The receipt times (ns) of every event of one kind ("press"/"release") and button."""
        return [e.ns for e in self.events(button) if e.kind == kind]

    def map_time(self, window: int, since_ns: int = 0) -> int | None:
        """When (ns) this top-level window was first mapped after since_ns (the server reuses
        the ids of clients that have gone); needs probe(maps=True)."""
        with self._changed:
            return next((ns for mapped, ns in self._maps if mapped == window and ns >= since_ns),
                        None)

    def wait_for_pointer(self, inside: bool = True, timeout: float = 10.0) -> bool:
        """Waits until the pointer is on the probe's window (or off it, with inside False);
        only the Wayland probe reports this."""
        with self._changed:
            return self._changed.wait_for(
                lambda: bool(self._pointer) and (self._pointer[-1] is not None) == inside,
                timeout)

    def forget_pointer(self) -> None:
        """Forgets where the pointer has been so far (only the Wayland probe reports it)."""
        with self._changed:
            self._pointer.clear()

    def wait_for_pointer_moves(self, done: Callable[[list[tuple[int, int] | None]], bool],
                               timeout: float = 10.0) -> bool:
        """Waits until done holds for the pointer's moves seen since forget_pointer: positions
        on the window as it entered or moved there, None where it left."""
        with self._changed:
            return self._changed.wait_for(lambda: done(self._pointer), timeout)

    def focused(self) -> bool:
        """Whether the window has the keyboard focus, as it last reported (only the Wayland
        probe reports it)."""
        with self._changed:
            return bool(self._focus) and self._focus[-1]

    def focus_changes(self) -> int:
        with self._changed:
            return len(self._focus)

    def clear(self) -> None:
        """Forgets the events seen so far."""
        with self._changed:
            self._events.clear()

    def wait_for_count(self, kind: str, count: int, button: int = 1,
                       timeout: float = 10.0) -> bool:
        """Waits until at least count events of this kind and button have been seen;
        returns False if that did not happen within timeout seconds."""

        def seen() -> int:
            return sum(1 for e in self._events if e.kind == kind and e.button == button)

        with self._changed:
            return self._changed.wait_for(lambda: seen() >= count or self._finished, timeout) \
                and seen() >= count

    def close(self) -> None:
        """Stops the probe (by closing its stdin, then SIGTERM if needed)."""
        if self._process.stdin and not self._process.stdin.closed:
            self._process.stdin.close()
        try:
            self._process.wait(3)
        except subprocess.TimeoutExpired:
            _stop(self._process)
        self._reader.join(3)

    def __enter__(self) -> Probe:
        return self

    def __exit__(self, *exc) -> None:
        self.close()


class XSession:
    """A private Xvfb on a free display, optionally with openbox and without some extensions
    (such as "XTEST"), for a with block.

    `display` is the display name (":N") and `env` an environment with DISPLAY set to it.
    """

    def __init__(self, window_manager: bool = False, size: tuple[int, int] = (1280, 1024),
                 timeout: float = 20.0, disabled_extensions: tuple[str, ...] = ()):
        self.window_manager = window_manager
        self.disabled_extensions = disabled_extensions
        self.size = size
        self.timeout = timeout
        self.display = ""
        self.env: dict[str, str] = {}
        self._server: subprocess.Popen | None = None
        self._processes: list[subprocess.Popen] = []
        self._probes: list[Probe] = []
        self._cleanups: list[Callable[[], None]] = []

    def __enter__(self) -> XSession:
        try:
            self._start_server()
            if self.window_manager:
                self._start_window_manager()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc) -> None:
        self.close()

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
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            answer = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                    env=self.env, capture_output=True, text=True)
            if "window id" in answer.stdout:
                return
            time.sleep(0.05)
        raise XSessionError(f"openbox did not take over the screen within {self.timeout} s")

    def close(self) -> None:
        """Stops everything the session started, the X server last."""
        for probe in self._probes:
            probe.close()
        for process in reversed(self._processes):
            _stop(process)
            for pipe in (process.stdin, process.stdout, process.stderr):
                if pipe:
                    pipe.close()
        if self._server:
            _stop(self._server)
        self._probes.clear()
        self._processes.clear()
        self._server = None
        for cleanup in reversed(self._cleanups):
            cleanup()
        self._cleanups.clear()

    def on_close(self, cleanup: Callable[[], None]) -> None:
        """Calls cleanup when the session closes, after its programs have stopped."""
        self._cleanups.append(cleanup)

    def spawn(self, args: list[str], **popen_args) -> subprocess.Popen:
        """Starts a program on this display; it is stopped when the session ends."""
        process = subprocess.Popen(args, env=self.env, **popen_args)
        self._processes.append(process)
        return process

    def run(self, args: list[str], timeout: float | None = None,
            check: bool = True) -> subprocess.CompletedProcess:
        """Runs a program on this display to its end and returns its captured text output."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                timeout=timeout or self.timeout, stdin=subprocess.DEVNULL)
        if check and result.returncode != 0:
            raise XSessionError(
                f"{' '.join(args)} exited with {result.returncode}: {result.stderr.strip()}")
        return result

    def xdotool(self, *args: str, timeout: float | None = None) -> str:
        """Runs xdotool with these arguments; returns its output without surrounding space."""
        return self.run(["xdotool", *args], timeout=timeout).stdout.strip()

    def wait_for_window(self, name: str, timeout: float | None = None) -> str:
        """Waits for a visible window whose name matches; returns its id (decimal)."""
        try:
            found = self.xdotool("search", "--sync", "--onlyvisible", "--name", name,
                                 timeout=timeout)
        except subprocess.TimeoutExpired:
            raise XSessionError(f"no window named {name!r} appeared") from None
        return found.splitlines()[0]

    def probe(self, windows: list[tuple[int, int, int, int]] = (), maps: bool = False,
              keys: bool = False, path: Path | None = None) -> Probe:
        """Starts click-probe, with an absorbing window per (x, y, width, height), and
        returns it once it is ready. With maps, it also records when top-level windows are
        mapped (meaningful without a window manager); with keys, every key press."""
        args = [str(path or find_probe())] + (["--maps"] if maps else []) + \
            (["--keys"] if keys else [])
        for x, y, width, height in windows:
            args += ["--window", f"{x},{y},{width},{height}"]
        process = self.spawn(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, bufsize=1)
        probe = Probe(process, self.timeout)
        self._probes.append(probe)
        return probe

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
