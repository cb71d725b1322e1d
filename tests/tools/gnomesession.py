"""A private headless GNOME Shell (GNOME's desktop, mutter inside it) with the desktop portal,
for tests of what only the shell serves: the portal's global shortcuts, which the shell grabs for
the portal's GNOME backend, and Settings' "Add Keyboard Shortcuts" question, which the test
answers by keys as a user would.

    with GnomeSession() as gnome:
        with gnome.probe(window=(860, 650, 150, 110)) as probe:
            process = gnome.spawn([...])
            gnome.answer_portal(share=True)
            gnome.answer_shortcuts_question(add=True)
            ...

Everything else is mutter's session (muttersession.py): the backdrop, finding windows, the
pointer and the keys of mutter's own remote desktop interface, which serves the tests' connection
under the shell too. The session starts once the shell's start-up overview is closed: while it is
open, no window takes the keyboard or the pointer.

The shell will not run without a system bus (it asks logind for the session): the session gives
it an empty one of its own, which it finds as it would the machine's. Needs gnome-shell 48 and
gnome-control-center (whose global shortcuts provider asks the question).
"""

from __future__ import annotations

import shutil
import subprocess

from gi.repository import GLib

from muttersession import MutterSession
from session import wait_until
from sessionbus import start_open_bus
from wlsession import WaylandSessionError

# The program that shows "Add Keyboard Shortcuts", as the accessibility bus names it.
SHORTCUTS_DIALOGS = "gnome-control-center-global-shortcuts-provider"

SHELL = "org.gnome.Shell"

def gnome_shell_version() -> tuple[int, ...] | None:
    """gnome-shell's version as it reports it ("GNOME Shell 48.0"), or None where it is not
    installed."""
    if not shutil.which("gnome-shell"):
        return None
    answer = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout
    return tuple(int(part) for part in answer.split()[2].split(".") if part.isdigit())


class GnomeSession(MutterSession):
    """gnome-shell headless, one virtual monitor of `size`, no XWayland; `version` is the
    shell's."""

    def __init__(self, size: tuple[int, int] = (1024, 768), timeout: float = 20.0):
        super().__init__(size=size, timeout=timeout)
        self.system_bus = ""

    @staticmethod
    def compositor_version() -> tuple[int, ...]:
        version = gnome_shell_version()
        if version is None:
            raise WaylandSessionError("gnome-shell is not installed")
        return version

    def compositor_command(self) -> list[str]:
        return ["gnome-shell", *super().compositor_command()[1:]]

    def desktop_settings(self) -> str:
        # No hot corner: the pointer, homed in the top-left corner at each move, would open the
        # overview.
        return super().desktop_settings() + "enable-hot-corners=false\n"

    def desktop_env(self) -> dict[str, str]:
        # The shell reads the settings above too.
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.system_bus, "GSETTINGS_BACKEND": "keyfile",
                "XDG_CURRENT_DESKTOP": "GNOME"}

    def _start_compositor(self) -> None:
        self._start_system_bus()
        super()._start_compositor()
        # The shell opens the overview as its start-up ends; the overview takes the keys and the
        # pointer. Once it is open, Escape closes it, and the backdrop, the one window, takes the
        # focus. (Closed sooner, it opens all the same.)
        wait_until(self._overview_active, "the shell's start-up overview", self.timeout)
        wait_until(self._overview_closed, "the shell's start-up overview to close", self.timeout)

    def _overview_active(self) -> bool:
        if not self._has_owner(SHELL):
            return False
        (active,) = self._call(SHELL, "/org/gnome/Shell", "org.freedesktop.DBus.Properties",
                               "Get", GLib.Variant("(ss)", (SHELL, "OverviewActive")),
                               "(v)").unpack()
        return active

    def _overview_closed(self) -> bool:
        if not self._overview_active() and self._backdrop.focused():
            return True
        self.press("Escape")
        return False

    def _start_system_bus(self) -> None:
        # Of the system's kind, empty: what the shell asks of it (logind, the accounts service,
        # the network) is not there, and it does without.
        self.system_bus = start_open_bus(self, "system",
                                         f"unix:path={self.runtime_dir / 'system_bus'}",
                                         self.runtime_dir / "system_bus.conf")

    # "Add Keyboard Shortcuts"

    def shortcuts_questions(self) -> list[bool]:
        """The "Add Keyboard Shortcuts" questions now open: for each, whether it has the keyboard
        focus."""
        return self.windows_of(SHORTCUTS_DIALOGS)

    def answer_shortcuts_question(self, add: bool) -> None:
        """Answers "Add Keyboard Shortcuts" as a user would with the keyboard (Add: Shift+Tab
        from the first shortcut's row to the button, then Return; or Escape, Cancel), and waits
        for it to go."""
        wait_until(lambda: self.shortcuts_questions() == [True],
                   "the question \"Add Keyboard Shortcuts\" to take the keyboard focus",
                   self.timeout)
        self.press(*(["shift+Tab", "Return"] if add else ["Escape"]))
        wait_until(lambda: self.shortcuts_questions() == [],
                   "the question \"Add Keyboard Shortcuts\" to close", self.timeout)
