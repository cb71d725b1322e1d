"""The test's end of a stand-in process (standin_portal.py, standin_shortcuts_portal.py): starts it
in a session, reads the JSON line it reports for each call, and hands it the test's commands."""

from __future__ import annotations

import json
import subprocess
import threading
from pathlib import Path

from session import ProcessSession


class StandinProcess:
    """A stand-in on the session's bus, and the calls it has seen."""

    def __init__(self, session: ProcessSession, script: Path, *args: str):
        self.process = session.spawn(["/usr/bin/python3", "-B", str(script), *args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     bufsize=1)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError(f"the stand-in {script.name} did not start")
        self._calls: list[dict] = []
        self._seen = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self) -> None:
        for line in self.process.stdout:
            with self._seen:
                self._calls.append(json.loads(line))
                self._seen.notify_all()

    def send(self, command: str) -> None:
        """One line of the stand-in's commands on its stdin."""
        self.process.stdin.write(f"{command}\n")
        self.process.stdin.flush()

    def stop(self) -> None:
        """Ends it, and with it its names on the bus, for the next one."""
        if self.process.stdin.closed:
            return
        self.process.stdin.close()
        self.process.wait(10)

    def calls(self, name: str) -> list[dict]:
        with self._seen:
            return [call for call in self._calls if call["call"] == name]

    def wait_for(self, name: str, count: int = 1, timeout: float = 20.0) -> list[dict]:
        with self._seen:
            if not self._seen.wait_for(lambda: len(self.calls(name)) >= count, timeout):
                raise AssertionError(f"{count} {name} calls expected, saw {self._calls}")
            return self.calls(name)
