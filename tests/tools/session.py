"""What every private session of the tests and the benchmark has, whatever its display server:
the programs started in it, the click probes reading their events, and the clean-up when it
ends. xsession.XSession (Xvfb) and wlsession.CompositorSession (Wayland compositors) derive
from ProcessSession.

Run with Debian's /usr/bin/python3; standard library only.
"""

from __future__ import annotations

import os
import subprocess
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Self

BUILT_TOOLS = Path(__file__).resolve().parents[2] / "build" / "linux" / "tests" / "tools"


class SessionError(RuntimeError):
    """A program of the session failed to start or answer in time."""


def find_tool(name: str, variable: str) -> Path:
    """A test tool built from tests/tools: the path in $variable if set, else the Linux
    build's."""
    path = Path(os.environ.get(variable, BUILT_TOOLS / name))
    if not os.access(path, os.X_OK):
        raise SessionError(f"{name} not found at {path}: build it (cmake --build --preset linux "
                           f"--target {name}) or set {variable}")
    return path


def wait_until(condition: Callable[[], bool], what: str, timeout: float = 10.0) -> None:
    """Polls condition every 20 ms until it holds; fails the test, naming what it waited for,
    after timeout seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.02)


def stop(process: subprocess.Popen, grace: float = 3.0) -> None:
    """Ends a process: SIGTERM, then SIGKILL if it is still there after grace seconds."""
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
    """A running click-probe or wayland-click-probe. A reader thread collects its events as they
    come."""

    def __init__(self, process: subprocess.Popen, timeout: float = 10.0):
        self._process = process
        self._events: list[ClickEvent] = []
        self._maps: list[tuple[int, int]] = []
        # Where the pointer entered or moved to on the window; None: it left.
        self._pointer: list[tuple[int, int] | None] = []
        self._focus: list[bool] = []  # the window taking (True) or losing the keyboard focus
        self._tokens: list[str] = []  # xdg-activation tokens the Wayland probe was given
        self._changed = threading.Condition()
        self._ready = False
        self._finished = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        name = Path(process.args[0]).name
        with self._changed:
            if not self._changed.wait_for(lambda: self._ready or self._finished, timeout):
                raise SessionError(f"{name} not ready after {timeout} s")
        if not self._ready:
            raise SessionError(f"{name} ended before it was ready: {self._stderr()}")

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
                elif len(fields) == 2 and fields[0] == "token":
                    self._tokens.append(fields[1])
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

    def wait_for_token(self, after: int = 0, timeout: float = 10.0) -> str | None:
        """Waits for the activation token the Wayland probe (with --activation-tokens) is given
        after the first `after` ones, and returns it; None if none came within timeout."""
        with self._changed:
            if not self._changed.wait_for(lambda: len(self._tokens) > after, timeout):
                return None
            return self._tokens[after]

    def tokens(self) -> int:
        """How many activation tokens the probe has been given so far."""
        with self._changed:
            return len(self._tokens)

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
            stop(self._process)
        self._reader.join(3)

    def __enter__(self) -> Probe:
        return self

    def __exit__(self, *exc) -> None:
        self.close()


class ProcessSession:
    """A session for a with block: a subclass starts its servers in _start() and ends them in
    _stop_servers(); `env` is the environment of the programs started in it. Everything started
    through the session (spawn, start_probe) is stopped when the block ends, even when it
    raises, and then the clean-ups given to on_close run."""

    def __init__(self, timeout: float):
        self.timeout = timeout
        self.env: dict[str, str] = {}
        self._processes: list[subprocess.Popen] = []
        self._probes: list[Probe] = []
        self._cleanups: list[Callable[[], None]] = []

    def __enter__(self) -> Self:
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _start(self) -> None:
        raise NotImplementedError

    def _stop_servers(self) -> None:
        """Ends what _start() started, once the session's programs have stopped."""
        raise NotImplementedError

    def close(self) -> None:
        """Stops the probes, then the programs in the reverse order of their start, then the
        servers; then runs the clean-ups."""
        for probe in self._probes:
            probe.close()
        for process in reversed(self._processes):
            stop(process)
            for pipe in (process.stdin, process.stdout, process.stderr):
                if pipe:
                    pipe.close()
        self._probes.clear()
        self._processes.clear()
        self._stop_servers()
        for cleanup in reversed(self._cleanups):
            cleanup()
        self._cleanups.clear()

    def on_close(self, cleanup: Callable[[], None]) -> None:
        """Calls cleanup when the session closes, after its programs have stopped."""
        self._cleanups.append(cleanup)

    def spawn(self, args: list[str], **popen_args) -> subprocess.Popen:
        """Starts a program in this session (with `env` unless popen_args give another); it is
        stopped when the session ends."""
        process = subprocess.Popen(args, env=popen_args.pop("env", self.env), **popen_args)
        self._processes.append(process)
        return process

    def run(self, args: list[str], timeout: float | None = None,
            check: bool = True) -> subprocess.CompletedProcess:
        """Runs a program in this session to its end and returns its captured text output."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                timeout=timeout or self.timeout, stdin=subprocess.DEVNULL)
        if check and result.returncode != 0:
            raise SessionError(
                f"{' '.join(args)} exited with {result.returncode}: {result.stderr.strip()}")
        return result

    def start_probe(self, args: list[str]) -> Probe:
        """Starts a click probe (its command line in args) and returns it once it is ready; it
        is stopped first when the session ends."""
        process = self.spawn(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, bufsize=1)
        probe = Probe(process, self.timeout)
        self._probes.append(probe)
        return probe
