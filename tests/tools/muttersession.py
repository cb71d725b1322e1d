"""A private headless mutter (GNOME's compositor) with the desktop portal, for tests: programs on
the session's bus find xdg-desktop-portal with its GNOME backend, as on a GNOME desktop, and the
test types, moves the pointer and clicks through mutter's own remote desktop interface.

    with MutterSession() as wl:
        with wl.probe(window=(700, 500, 200, 200)) as probe:
            process = wl.spawn([...])
            wl.answer_portal(share=True)
            window = wl.wait_for_window(TITLE, focused=True)
            ...

Mutter lets no client place its window and offers no way to list windows or take screenshots
without a screen-cast stream. So the session keeps a window of its own under all others (a
fullscreen wayland-click-probe, the backdrop) and finds the other windows as the places where the
pointer does not reach the backdrop; probe windows are fullscreen too and take the pointer only in
their rectangle. On each move of the search the pointer passes a corner of the output that no
window covers (mutter puts some windows in the top-left one).

Needs Debian's python3-gi for D-Bus (mutter's remote desktop session lives as long as the
connection that made it).
"""

from __future__ import annotations

import ctypes
import os
import signal
import subprocess
from dataclasses import dataclass
from pathlib import Path

from gi.repository import Gio, GLib

import screenreader
from portal_backend import BUS_NAME
from session import Probe, wait_until
from wlsession import (CompositorSession, WaylandSessionError, find_wayland_probe,
                       process_running)

MUTTER = "org.gnome.Mutter.RemoteDesktop"
MUTTER_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
BTN_LEFT = 0x110
PORTAL_DIALOGS = "xdg-desktop-portal-gnome"  # the program that shows the portal's questions
GNOME_PORTAL_BACKEND = "org.freedesktop.impl.portal.desktop.gnome"

# X keysyms for the keys the tests name as xdotool does; single characters stand for themselves.
KEYSYMS = {"Tab": 0xFF09, "Return": 0xFF0D, "Escape": 0xFF1B, "space": 0x20,
           "F10": 0xFFC7, "F11": 0xFFC8, "F12": 0xFFC9,
           "shift": 0xFFE1, "ctrl": 0xFFE3, "alt": 0xFFE9}

# Qt draws its own decorations on mutter. As measured there, the frame takes the pointer this
# many pixels beyond the client area at the sides and the bottom, and above it (the title bar):
# Qt 6.4's plain frame; from Qt 6.8 on, GNOME's look, its shadow taking the pointer too.
QT_6_4_FRAME, QT_6_8_FRAME = (3, 31), (11, 49)

# As measured: a window mutter puts at the top of the output starts a pixel above it.
ABOVE_THE_TOP = 1

GRID_STEP = 100  # smaller than any window the tests look for


def qt_version() -> tuple[int, ...]:
    """The version of this system's Qt, which the programs under test run on, as it reports
    it."""
    core = ctypes.CDLL("libQt6Core.so.6")
    core.qVersion.restype = ctypes.c_char_p
    return tuple(int(part) for part in core.qVersion().decode().split("."))


def mutter_version() -> tuple[int, ...]:
    """mutter's version as it reports it ("mutter 48.7"); GNOME's release is its first part."""
    answer = subprocess.run(["mutter", "--version"], capture_output=True, text=True).stdout
    return tuple(int(part) for part in answer.split()[1].split("."))


@dataclass(frozen=True)
class MutterWindow:
    """A window found on the output: `frame` is all of it (x, y, width, height), decorations
    included; `content` the client area of a Qt window inside it, whose decorations take
    `qt_frame` (sides and bottom, top) of it."""

    frame: tuple[int, int, int, int]
    qt_frame: tuple[int, int]

    @property
    def content(self) -> tuple[int, int, int, int]:
        x, y, width, height = self.frame
        border, title_bar = self.qt_frame
        return (x + border, y + title_bar, width - 2 * border, height - title_bar - border)


def _inside(point: tuple[int, int], rect: tuple[int, int, int, int]) -> bool:
    x, y, width, height = rect
    return x <= point[0] < x + width and y <= point[1] < y + height


class MutterSession(CompositorSession):
    """mutter headless (43 on Debian 12, 48 on Debian 13; `version`), one virtual monitor of
    `size`, no XWayland, with the desktop portal started on demand by the session's bus. Its
    backend is GNOME's, or with test_portal_backend the tests' own (portal_backend.py), which
    grants at once and whose sessions the test can end."""

    def __init__(self, size: tuple[int, int] = (1024, 768), timeout: float = 20.0,
                 test_portal_backend: bool = False):
        super().__init__(timeout=timeout)
        self.size = size
        self._test_portal_backend: subprocess.Popen | None = None
        self._wants_test_portal_backend = test_portal_backend
        self._bus_connection: Gio.DBusConnection | None = None
        self._remote = ""
        self._backdrop: Probe | None = None
        self._waypoint = (1, 1)  # a corner on the backdrop, passed on each move of the search
        self._probe_windows: list[tuple[int, int, int, int]] = []
        self._program_windows: list[tuple[int, int, int, int]] = []
        self.version = self.compositor_version()
        self._qt_frame = QT_6_8_FRAME if qt_version() >= (6, 8) else QT_6_4_FRAME

    # What a subclass with another compositor of GNOME's (gnomesession.GnomeSession) changes.

    @staticmethod
    def compositor_version() -> tuple[int, ...]:
        return mutter_version()

    def compositor_command(self) -> list[str]:
        """The compositor's command line, headless, with the session's display and output."""
        width, height = self.size
        return ["mutter", "--headless", "--wayland", "--no-x11",
                f"--wayland-display={self.wayland_display}",
                "--virtual-monitor", f"{width}x{height}"]

    def desktop_settings(self) -> str:
        """The GNOME settings of the session's user, as GLib's keyfile backend reads them."""
        # GNOME's "reduce animation" setting: the portal dialog's switch then takes its new state
        # at once, and keys typed in a row all count.
        return "[org/gnome/desktop/interface]\nenable-animations=false\n"

    def desktop_env(self) -> dict[str, str]:
        """What the compositor and the services the bus starts need beyond the session bus."""
        return {}

    def _start_compositor(self) -> None:
        home = self.runtime_dir
        config = home / ".config"
        settings = config / "glib-2.0" / "settings"
        settings.mkdir(parents=True)
        (settings / "keyfile").write_text(self.desktop_settings())
        self.wayland_display = "wayland-quenvar"
        self.start_compositor(self.compositor_command(),
                              self.compositor_env(**self.desktop_env()),
                              log=self.runtime_dir / "compositor.log")
        self.wait_for_socket(self.wayland_display)
        self._bus_connection = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        wait_until(lambda: self._has_owner(MUTTER), "mutter's remote desktop service",
                   self.timeout)
        # What a GNOME session gives the services its bus starts on demand, the portal and its
        # GNOME backend among them: this compositor, and no user's own files. The GNOME backend
        # 48 offers nothing without the session type.
        activation = {"XDG_RUNTIME_DIR": str(self.runtime_dir),
                      "WAYLAND_DISPLAY": self.wayland_display, "XDG_SESSION_TYPE": "wayland",
                      "XDG_CURRENT_DESKTOP": "GNOME",
                      "GSK_RENDERER": "cairo", "GSETTINGS_BACKEND": "keyfile",
                      "HOME": str(home), "XDG_CONFIG_HOME": str(config),
                      "XDG_DATA_HOME": str(home / ".local" / "share"),
                      "XDG_CACHE_HOME": str(home / ".cache"), **self.desktop_env()}
        if self._wants_test_portal_backend:
            activation["XDG_DESKTOP_PORTAL_DIR"] = str(self._start_test_portal_backend())
        self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (activation,)))
        self.env["XDG_CURRENT_DESKTOP"] = "GNOME"
        (self._remote,) = self._call(MUTTER, "/org/gnome/Mutter/RemoteDesktop", MUTTER,
                                     "CreateSession", None, "(o)").unpack()
        self._call(MUTTER, self._remote, MUTTER_SESSION, "Start")
        # The session's keyboard and pointer come into being with their first event, which is
        # not always delivered: made here, before any window.
        self._key(KEYSYMS["shift"], True)
        self._key(KEYSYMS["shift"], False)
        self.point_at(0, 0)
        self.env["WAYLAND_DISPLAY"] = self.wayland_display  # for the backdrop, a client
        self._backdrop = self._fullscreen_probe([])

    def _start_test_portal_backend(self) -> Path:
        """Starts portal_backend.py and returns a folder of portal descriptions naming it
        alone, for xdg-desktop-portal."""
        portals = self.runtime_dir / "portals"
        portals.mkdir()
        (portals / "quenvartest.portal").write_text(
            "[portal]\n"
            f"DBusName={BUS_NAME}\n"
            "Interfaces=org.freedesktop.impl.portal.RemoteDesktop\n"
            "UseIn=GNOME\n")
        self._test_portal_backend = self.spawn(
            ["/usr/bin/python3", str(Path(__file__).with_name("portal_backend.py"))],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        if self._test_portal_backend.stdout.readline().strip() != "ready":
            raise WaylandSessionError("the tests' portal backend did not start")
        return portals

    def end_portal_sessions(self) -> None:
        """Has the tests' portal backend end every session, as GNOME's "stop sharing" does."""
        self._test_portal_backend.stdin.write("end\n")
        if self._test_portal_backend.stdout.readline().strip() != "ended":
            raise WaylandSessionError("the tests' portal backend did not end its sessions")

    def kill_portal_backend(self) -> None:
        """Ends the portal's GNOME backend at once, as a crash would; xdg-desktop-portal stays."""
        (pid,) = self._call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                            GLib.Variant("(s)", (GNOME_PORTAL_BACKEND,)), "(u)").unpack()
        os.kill(pid, signal.SIGKILL)
        # Gone, not merely signalled: whatever the test does next meets a desktop without it.
        wait_until(lambda: not process_running(pid), "GNOME's portal backend to end",
                   self.timeout)

    # D-Bus

    def _call(self, service: str, path: str, interface: str, method: str,
              args: GLib.Variant | None = None, reply: str | None = None) -> GLib.Variant:
        return self._bus_connection.call_sync(
            service, path, interface, method, args,
            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
            int(self.timeout * 1000), None)

    def _has_owner(self, name: str) -> bool:
        (owned,) = self._call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", (name,)), "(b)").unpack()
        return owned

    def _remote_call(self, method: str, args: GLib.Variant) -> None:
        self._call(MUTTER, self._remote, MUTTER_SESSION, method, args)

    def _key(self, keysym: int, pressed: bool) -> None:
        self._remote_call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    def _move_by(self, dx: int, dy: int) -> None:
        self._remote_call("NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))

    # Driving windows as a user would

    def point_at(self, x: int, y: int) -> None:
        """Moves the pointer to (x, y) on the output. Without a screen-cast stream mutter moves
        it only by relative motion (unaccelerated), so it goes to the top-left corner first."""
        self._move_by(-100_000, -100_000)
        self._move_by(x, y)

    def click(self) -> None:
        """A left click of the session's own pointer where it is."""
        for pressed in (True, False):
            self._remote_call("NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, pressed)))

    def press(self, *keys: str) -> None:
        """Types keys to the focused window, named as xdotool names them ("F10", "shift+Tab",
        "alt+s")."""
        for key in keys:
            *modifiers, name = key.split("+")
            keysym = KEYSYMS.get(name) or (ord(name) if len(name) == 1 else None)
            if keysym is None:
                raise ValueError(f"no keysym known for {name!r}")
            for modifier in modifiers:
                self._key(KEYSYMS[modifier], True)
            self._key(keysym, True)
            self._key(keysym, False)
            for modifier in reversed(modifiers):
                self._key(KEYSYMS[modifier], False)

    def type(self, text: str) -> None:
        self.press(*text)

    # Probe windows and finding windows

    def _fullscreen_probe(self, args: list[str]) -> Probe:
        return self.start_probe([str(find_wayland_probe()), "--fullscreen", *args])

    def probe(self, window: tuple[int, int, int, int] = (0, 0, 200, 200),
              path: Path | None = None, activation_tokens: bool = False) -> Probe:
        """A probe that takes the pointer at (x, y, width, height) of the output, and lets it
        through elsewhere: a fullscreen window, since mutter places windows itself. With
        activation_tokens it asks mutter for an activation token at each press in it."""
        if path:
            raise WaylandSessionError("the mutter session starts the Linux build's probe only")
        x, y, width, height = window
        probe = self._fullscreen_probe(["--window", f"{x},{y},{width},{height}",
                                        *(["--activation-tokens"] if activation_tokens else [])])
        self._probe_windows.append(window)
        return probe

    def focus_on_probes(self) -> bool:
        """Whether one of the session's probe windows, the backdrop included, has the keyboard
        focus."""
        return any(probe.focused() for probe in self._probes)

    def _on_backdrop(self, x: int, y: int) -> bool:
        """Whether the pointer reaches the backdrop at (x, y): no other window takes it there.
        On its way the pointer passes the waypoint, on the backdrop, so the backdrop always
        reports this move: the pointer at the waypoint, then at (x, y) or leaving. Mutter also
        repeats the pointer's place when windows restack; that changes nothing here. A move whose
        report does not come (a window came over the waypoint, or, seen once on a machine under
        heavy load, a report was lost) is made again, by a corner found free."""
        backdrop = self._backdrop
        for attempt in range(3):
            if attempt:
                self._waypoint = self._free_corner()
            waypoint = self._waypoint
            backdrop.forget_pointer()
            self.point_at(*waypoint)
            self._move_by(x - waypoint[0], y - waypoint[1])
            if backdrop.wait_for_pointer_moves(
                    lambda moves: waypoint in moves[:-1] and moves[-1] in ((x, y), None), 5.0):
                return backdrop.wait_for_pointer_moves(lambda moves: moves[-1] == (x, y), 0)
        raise WaylandSessionError(
            f"the backdrop did not report the pointer's move to {(x, y)} by {waypoint}")

    def _free_corner(self) -> tuple[int, int]:
        """A corner of the output where the pointer reaches the backdrop."""
        width, height = self.size
        for corner in ((1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)):
            self._backdrop.forget_pointer()
            self.point_at(*corner)
            if self._backdrop.wait_for_pointer_moves(lambda moves: moves[-1:] == [corner], 2.0):
                return corner
        raise WaylandSessionError("windows cover every corner of the output")

    def _last_covered(self, covered: tuple[int, int], free: tuple[int, int]) -> tuple[int, int]:
        """The last point from covered towards free (along one axis) that a window covers."""
        while abs(covered[0] - free[0]) + abs(covered[1] - free[1]) > 1:
            middle = ((covered[0] + free[0]) // 2, (covered[1] + free[1]) // 2)
            if self._on_backdrop(*middle):
                free = middle
            else:
                covered = middle
        return covered

    def _window_around(self, x: int, y: int) -> tuple[int, int, int, int]:
        width, height = self.size
        left = self._last_covered((x, y), (-1, y))[0]
        right = self._last_covered((x, y), (width, y))[0]
        top = self._last_covered((x, y), (x, -1))[1]
        bottom = self._last_covered((x, y), (x, height))[1]
        if top == 0:
            top = -ABOVE_THE_TOP  # the row the pointer cannot reach
        return (left, top, right - left + 1, bottom - top + 1)

    def _windows(self) -> list[tuple[int, int, int, int]]:
        """The rectangles where windows other than the backdrop take the pointer, probe windows
        included. Each must be at least GRID_STEP wide and high, and a rectangle."""
        width, height = self.size
        found: list[tuple[int, int, int, int]] = []
        for y in range(GRID_STEP // 2, height, GRID_STEP):
            for x in range(GRID_STEP // 2, width, GRID_STEP):
                if not any(_inside((x, y), rect) for rect in found) and \
                        not self._on_backdrop(x, y):
                    found.append(self._window_around(x, y))
        return found

    def _new_windows(self) -> list[tuple[int, int, int, int]]:
        """The windows of programs that have come since the last look, not the probes'; those
        gone since are forgotten. Less than GRID_STEP across is a window caught as it comes or
        goes."""
        present = [rect for rect in self._windows()
                   if rect not in self._probe_windows and min(rect[2:]) >= GRID_STEP]
        self._program_windows = [rect for rect in self._program_windows if rect in present]
        return [rect for rect in present if rect not in self._program_windows]

    def forget_program_windows(self) -> None:
        """Forgets the windows found so far, once their programs have ended: a window that comes
        in the same place before the next look is then taken for the new one it is."""
        self._program_windows.clear()

    def wait_for_portal_question(self, open: bool = True) -> None:
        """Waits for the desktop portal's "Remote desktop" question to take the keyboard focus,
        or to be gone. It is found as a screen reader finds it: the program that asks may already
        have a window of its own there."""
        if open:
            wait_until(lambda: self.portal_questions() == [True],
                       "the portal's question to take the keyboard focus", self.timeout)
        else:
            wait_until(lambda: self.portal_questions() == [], "the portal's question to close",
                       self.timeout)

    def answer_portal(self, share: bool, remember: bool | None = None) -> None:
        """Answers the desktop portal's question as a user would with the keyboard (Share, after
        turning on "Allow remote interaction"; or Cancel), and waits for it to go. With remember,
        the question asks whether to remember the choice (GNOME 48, for a program that asks the
        portal to persist it), ticked at first: remember=False unticks it."""
        if remember is not None and self.version < (48,):
            raise WaylandSessionError(f"mutter {self.version} does not ask to remember a choice")
        if not share:
            keys = ["alt+c"]
        elif self.version < (48,):
            keys = ["Tab", "space", "alt+s"]  # GNOME 43 focuses Cancel first
        else:
            # GNOME 48 focuses the switch "Allow Remote _Interaction"; "_Remember This Selection"
            # is a check box.
            keys = ["alt+i", *(["alt+r"] if remember is False else []), "alt+s"]
        self.wait_for_portal_question()
        self.press(*keys)
        self.wait_for_portal_question(open=False)

    def portal_questions(self) -> list[bool]:
        """The questions of the portal's GNOME backend now open: for each, whether it has the
        keyboard focus."""
        return self.windows_of(PORTAL_DIALOGS)

    def windows_of(self, program: str) -> list[bool]:
        """The windows of a program as a screen reader finds them: for each, whether it has the
        keyboard focus."""
        return [active for name, _, _, active in screenreader.windows(self.env)
                if name == program]

    def wait_for_window(self, title: str, focused: bool = False,
                        timeout: float | None = None) -> MutterWindow:
        """Waits for a program's window that was not there at the last look (and for the keyboard
        focus to be on no probe, if asked); returns it. Mutter tells no one a window's title:
        the title is not checked."""
        found: list[tuple[int, int, int, int]] = []

        # A window is taken where two looks in a row find it alike: one caught while mutter
        # still places it, or Qt still draws its frame, has the wrong size.
        def shown() -> bool:
            if focused and self.focus_on_probes():
                return False
            seen = self._new_windows()
            settled = len(seen) == 1 and seen == found
            found[:] = seen
            return settled

        wait_until(shown, f"a new window (for {title!r})", timeout or self.timeout)
        self._program_windows += found
        return MutterWindow(found[0], self._qt_frame)

    def close(self) -> None:
        if self._bus_connection:
            self._bus_connection.close_sync(None)
            self._bus_connection = None
        super().close()
