"""Private Wayland compositor sessions for tests and the benchmark: what every compositor needs
around it, whichever it is. Run with Debian's /usr/bin/python3; standard library only.

A subclass starts its compositor in _start_compositor() (see swaysession.SwaySession):

    with SwaySession() as wl:
        with wl.probe(window=(700, 500, 200, 200)) as probe:
            ...

Each session has its own XDG_RUNTIME_DIR (owned by `user` when the compositor must not run as
root) and its own D-Bus session bus; clients started through it (spawn, run, probe) get both in
their environment. Everything started through a session, and whatever its bus started on demand,
is ended by process id when the with block ends, even when it raises.
"""

from __future__ import annotations

import os
import pwd
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

from globalfilter import GlobalFilter
from session import Probe, ProcessSession, SessionError, find_tool, stop, wait_until

TEST_USER = "quenvar-test"


def _unmount_under(folder: Path) -> None:
    """Detaches what the session's services mounted in its folder (the desktop portal's document
    store is a FUSE file system in the runtime directory): once its server has ended, looking into
    it fails, and the folder could not be removed."""
    with open("/proc/self/mounts", encoding="utf-8") as mounts:
        points = [line.split()[1] for line in mounts]
    for point in points:
        if Path(point).is_relative_to(folder):
            subprocess.run(["umount", "--lazy", point], stderr=subprocess.DEVNULL, check=False)


class WaylandSessionError(SessionError):
    """The compositor or a tool of the session failed to start or answer in time."""


def find_wayland_probe() -> Path:
    """The wayland-click-probe binary: $WAYLAND_CLICK_PROBE if set, else the Linux build's."""
    return find_tool("wayland-click-probe", "WAYLAND_CLICK_PROBE")


def unprivileged_user() -> pwd.struct_passwd | None:
    """None when the tests do not run as root; else the ordinary user that compositors which
    refuse root run as, made on first use."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        pass
    # A parallel test may make it at the same moment: only its existence afterwards matters.
    subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                    "--shell", "/usr/sbin/nologin", TEST_USER],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        raise WaylandSessionError(f"cannot create the test user {TEST_USER} (useradd)") from None


def _descendants(pid: int) -> list[int]:
    """The process ids of pid's children, grandchildren and so on."""
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            # The command may hold spaces and parentheses: the parent id follows its last ")".
            parent = int((entry / "stat").read_text().rpartition(")")[2].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry.name))
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def process_running(pid: int) -> bool:
    """Whether a process that is not our child still runs (a zombie has ended)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()[0] != "Z"
    except (OSError, IndexError):
        return False


class CompositorSession(ProcessSession):
    """The parts of a private Wayland session that do not depend on the compositor.

    After __enter__: `runtime_dir`, `wayland_display` (the socket's name), and `env`, the
    environment for clients (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS; no
    DISPLAY unless the subclass sets one, no QT_QPA_PLATFORM).
    """

    def __init__(self, timeout: float = 20.0, run_as_user: bool = False):
        super().__init__(timeout)
        self.user = unprivileged_user() if run_as_user else None
        self.runtime_dir = Path()
        self.wayland_display = ""
        self.compositor: subprocess.Popen | None = None
        self._bus: subprocess.Popen | None = None

    def _start(self) -> None:
        self.runtime_dir = Path(tempfile.mkdtemp(prefix="quenvar-wayland-"))
        if self.user:
            os.chown(self.runtime_dir, self.user.pw_uid, self.user.pw_gid)
        self.runtime_dir.chmod(0o700)
        self.env = {name: value for name, value in os.environ.items()
                    if name not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                    "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                                    "SWAYSOCK", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP")}
        self.env["XDG_RUNTIME_DIR"] = str(self.runtime_dir)
        # What clients keep between starts (the portal's grant) stays in the session.
        self.env["XDG_STATE_HOME"] = str(self.runtime_dir / "state")
        self._start_bus()
        self._start_compositor()
        self.env["WAYLAND_DISPLAY"] = self.wayland_display

    def _start_compositor(self) -> None:
        """Starts the compositor (self.start_compositor) and sets self.wayland_display once its
        socket is up."""
        raise NotImplementedError

    def _start_bus(self) -> None:
        read_end, write_end = os.pipe()
        try:
            self._bus = subprocess.Popen(
                ["dbus-daemon", *self._bus_config(), "--nofork", "--nopidfile",
                 f"--address=unix:path={self.runtime_dir / 'bus'}",
                 f"--print-address={write_end}"],
                # What it starts on demand (the accessibility bus, say) keeps its sockets in
                # the session's runtime directory, not in a home shared with other sessions.
                env=self.env, pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        # The daemon prints its address once it accepts connections.
        with os.fdopen(read_end) as address:
            line = address.readline().strip()
        if not line:
            raise WaylandSessionError("dbus-daemon did not start (is dbus-daemon installed?)")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = line

    def _bus_config(self) -> list[str]:
        """The bus's configuration: a session bus, which the compositor's user may use too when
        it is not ours, as it would own the bus in a real session, so that the programs the
        compositor starts (a key binding's command) reach those of the session."""
        if not self.user:
            return ["--session"]
        config = self.runtime_dir / "bus.conf"
        config.write_text(
            '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            "<busconfig>\n"
            "  <include>/usr/share/dbus-1/session.conf</include>\n"
            f'  <policy context="default"><allow user="{self.user.pw_name}"/></policy>\n'
            "</busconfig>\n")
        return [f"--config-file={config}"]

    def compositor_env(self, **extra: str) -> dict[str, str]:
        """A bare environment for the compositor, with the session's runtime directory and bus;
        HOME is the runtime directory too, so that no user's own settings are read."""
        return {"PATH": "/usr/bin:/bin", "HOME": str(self.runtime_dir),
                "XDG_RUNTIME_DIR": str(self.runtime_dir),
                "DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"], **extra}

    def start_compositor(self, args: list[str], env: dict[str, str],
                         log: Path | None = None) -> subprocess.Popen:
        """Starts the compositor as the session's user (or as ourselves), its output to log."""
        if self.user:
            uid = str(self.user.pw_uid)
            args = ["setpriv", f"--reuid={uid}", f"--regid={self.user.pw_gid}",
                    "--init-groups", *args]
        output = log.open("w") if log else subprocess.DEVNULL
        try:
            self.compositor = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                               stdout=output, stderr=subprocess.STDOUT)
        finally:
            if log:
                output.close()
        return self.compositor

    def wait_for_socket(self, pattern: str) -> Path:
        """Waits for the compositor to make a socket matching pattern in the runtime
        directory; fails early if the compositor ends."""
        found: list[Path] = []

        def made() -> bool:
            if self.compositor and self.compositor.poll() is not None:
                raise WaylandSessionError(
                    f"the compositor ended with {self.compositor.returncode} before its socket "
                    f"appeared: {self.compositor_log()}")
            found[:] = [path for path in self.runtime_dir.glob(pattern) if path.is_socket()]
            return bool(found)

        wait_until(made, f"a socket {pattern} in {self.runtime_dir}", self.timeout)
        return found[0]

    def wait_for_compositor_end(self) -> int:
        """Waits until the compositor, sent a signal that ends it, has ended, and returns its exit
        status. Its clients see its socket close while the kernel is still ending it: poll() may
        then still find it running, and the dead session would be taken for a live one."""
        try:
            return self.compositor.wait(self.timeout)
        except subprocess.TimeoutExpired:
            raise WaylandSessionError(f"the compositor still runs {self.timeout} s after its "
                                      f"signal: {self.compositor_log()}") from None

    def compositor_log(self) -> str:
        """The end of the compositor's log, for failure messages."""
        log = self.runtime_dir / "compositor.log"
        return log.read_text(errors="replace")[-2000:] if log.exists() else ""

    def _stop_servers(self) -> None:
        """Ends the compositor, whatever the bus started on demand, and the bus."""
        if self.compositor:
            stop(self.compositor)
        if self._bus:
            self._end_bus_services()
            stop(self._bus)
        self.compositor = self._bus = None

    def close(self) -> None:
        """Ends everything the session started: probes, clients, the compositor, whatever the
        bus started on demand, the bus; then removes the runtime directory."""
        super().close()
        if self.runtime_dir != Path() and self.runtime_dir.exists():
            _unmount_under(self.runtime_dir)
            shutil.rmtree(self.runtime_dir, ignore_errors=True)

    # What each compositor's session supplies for driving windows as a user would.

    def windows(self) -> list:
        """The windows the compositor shows, each with its `title`, whether it has the keyboard
        focus (`focused`) and its client area (`content`: x, y, width, height on the output)."""
        raise NotImplementedError

    def wait_for_window(self, title: str, focused: bool = False, timeout: float | None = None):
        """Waits for a window with this title (and the keyboard focus, if asked) among windows()
        and returns it."""
        found: list = []

        def shown() -> bool:
            found[:] = [w for w in self.windows() if w.title == title and
                        (w.focused or not focused)]
            return bool(found)

        wait_until(shown, f"a window titled {title!r}{' with the focus' if focused else ''}",
                   timeout or self.timeout)
        return found[0]

    def point_at(self, x: int, y: int) -> None:
        """Moves the pointer to (x, y) on the output."""
        raise NotImplementedError

    def press(self, *keys: str) -> None:
        """Types keys to the focused window, named as xdotool names them: xkb key names with
        modifiers before a "+" ("F10", "Escape", "shift+Tab", "alt+x")."""
        raise NotImplementedError

    def type(self, text: str) -> None:
        """Types text to the focused window."""
        raise NotImplementedError

    def hide_globals(self, *interfaces: str) -> dict[str, str]:
        """An environment for clients that shows them this compositor without the globals of
        these interfaces (see globalfilter.py)."""
        relay = GlobalFilter(self.runtime_dir / self.wayland_display,
                             self.runtime_dir / "wayland-filtered", set(interfaces))
        self.on_close(relay.close)
        return {**self.env, "WAYLAND_DISPLAY": relay.path.name}

    def _end_bus_services(self) -> None:
        """Ends what the bus started on demand, and waits for it to go: the document portal's
        file system, mounted in the runtime directory, is unmounted only as it ends."""
        services = _descendants(self._bus.pid)
        for pid in services:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            wait_until(lambda: not any(process_running(pid) for pid in services),
                       "the bus's services to end", timeout=5)
        except AssertionError:
            for pid in filter(process_running, services):
                os.kill(pid, signal.SIGKILL)

    def probe(self, window: tuple[int, int, int, int] = (0, 0, 200, 200),
              path: Path | None = None) -> Probe:
        """Starts wayland-click-probe with its window at (x, y, width, height) (where the
        compositor lets it choose) and returns it once the window is shown."""
        x, y, width, height = window
        return self.start_probe([str(path or find_wayland_probe()), "--window",
                                 f"{x},{y},{width},{height}"])
