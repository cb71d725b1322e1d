"""What a Qt program makes of the clicks it gets: multiclick-probe (multiclick_probe.cpp) run in a
session, its lines read as they come.

Run with Debian's /usr/bin/python3; standard library only. Typical use:

    probe = MultiClickProbe(session, (100, 100, 400, 80))
    session.xdotool("mousemove", *map(str, probe.middle), "click", "--repeat", "2", "1")
    probe.wait_for(lambda events: sum(e.kind == "selected" for e in events) == 2)
    print(probe.events())  # press, selected "", press, double, selected "tick"
"""

from __future__ import annotations

import subprocess
import threading
from dataclasses import dataclass
from typing import Callable

from session import ProcessSession, SessionError, find_tool, stop

LINE = "tick tick tick"  # the probe's text: a double click selects "tick", a triple all of it


@dataclass(frozen=True)
class QtClick:
    """One line of the probe: kind is "press", "double" or "selected"; button is Qt's number
    (1 left, 2 right, 4 middle) for a press or a double click; place is the pointer's for a press;
    text is what a release left selected."""

    kind: str
    button: int = 0
    place: tuple[int, int] | None = None
    text: str = ""


class MultiClickProbe:
    """A running multiclick-probe, its window at rect (x, y, width, height), for a with block
    or until the session ends."""

    def __init__(self, session: ProcessSession, rect: tuple[int, int, int, int],
                 timeout: float = 10.0):
        x, y, width, height = rect
        self.middle = (x + width // 2, y + height // 2)
        self.double_click_interval_ms = 0
        self._events: list[QtClick] = []
        self._changed = threading.Condition()
        self._ready = False
        self._finished = False
        self._process = session.spawn(
            [str(find_tool("multiclick-probe", "MULTICLICK_PROBE")), f"{x},{y},{width},{height}"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()
        with self._changed:
            self._changed.wait_for(lambda: self._ready or self._finished, timeout)
            if not self._ready:
                raise SessionError("multiclick-probe was not ready: " + (
                    self._process.stderr.read().strip() if self._finished else
                    f"no window after {timeout} s"))

    def _read(self) -> None:
        for line in self._process.stdout:
            kind, _, rest = line.rstrip("\n").partition(" ")
            fields = rest.split()
            with self._changed:
                if kind == "ready":
                    self.double_click_interval_ms = int(fields[0])
                    self._ready = True
                elif kind == "press":
                    self._events.append(QtClick(kind, int(fields[0]),
                                                (int(fields[1]), int(fields[2]))))
                elif kind == "double":
                    self._events.append(QtClick(kind, int(fields[0])))
                elif kind == "selected":
                    self._events.append(QtClick(kind, text=rest))
                self._changed.notify_all()
        with self._changed:
            self._finished = True
            self._changed.notify_all()

    def events(self) -> list[QtClick]:
        with self._changed:
            return list(self._events)

    def close(self) -> None:
        """Ends the probe by closing its standard input; its window goes with it."""
        self._process.stdin.close()
        try:
            self._process.wait(3)
        except subprocess.TimeoutExpired:
            stop(self._process)

    def __enter__(self) -> MultiClickProbe:
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def wait_for(self, done: Callable[[list[QtClick]], bool], timeout: float = 15.0) -> bool:
        """Waits until done holds for the events seen so far; False after timeout seconds."""
        with self._changed:
            return self._changed.wait_for(lambda: done(self._events) or self._finished,
                                          timeout) and done(self._events)
