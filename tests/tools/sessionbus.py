"""A running Quenvar as seen on a session bus: a private bus for a test session, the copies on
it, calls of any signature to them (the replies' error names included), and the signals they send.

Calls go through GLib's Gio (python3-gi), which sends exactly the types given, so that calls of
the wrong types reach the program rather than being refused by a client tool.
"""

from __future__ import annotations

import subprocess
import threading
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from session import ProcessSession, SessionError  # noqa: E402

NAME = "org.quenvar.Quenvar"
PATH = "/org/quenvar/Quenvar"
APPLICATION = "org.freedesktop.Application"
Variant = GLib.Variant
STATE = "org.quenvar.Quenvar1"


def start_bus(session: ProcessSession) -> str:
    """Starts a private session bus that ends with the session, puts its address in the
    session's environment and returns it."""
    bus = session.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--print-address=1"], stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise SessionError("dbus-daemon did not start (is the dbus package installed?)")
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address
    return address


# A bus on which every connection may own any name and see every message, as the desktop's
# services and the tests' stand-ins expect of a user's own bus.
OPEN_BUS_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>{listen}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_open_bus(session: ProcessSession, kind: str, listen: str, config: Path) -> str:
    """Starts a private bus of kind ("session" or "system") listening at listen (a D-Bus address
    such as unix:dir=...), open as OPEN_BUS_CONFIG says, that ends with the session; its
    configuration is written to config. Returns its address."""
    config.write_text(OPEN_BUS_CONFIG.format(kind=kind, listen=listen))
    bus = session.spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                         "--print-address=1"], stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise SessionError(f"the {kind} bus's dbus-daemon did not start")
    return address


class BusError(Exception):
    """An error reply: `name` is its D-Bus error name, `message` its text."""

    def __init__(self, name: str, message: str):
        super().__init__(f"{name}: {message}")
        self.name = name
        self.message = message


class Bus:
    """A connection to the bus at address."""

    def __init__(self, address: str):
        self._connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def close(self) -> None:
        if not self._connection.is_closed():  # the bus may have ended first
            self._connection.close_sync(None)

    def call(self, destination: str, interface: str, method: str, signature: str = "()",
             args: tuple = (), path: str = PATH) -> object:
        """Calls method with args of exactly this signature; returns the reply's values
        unpacked, or raises BusError with the error reply's name."""
        try:
            reply = self._connection.call_sync(destination, path, interface, method,
                                               GLib.Variant(signature, args), None,
                                               Gio.DBusCallFlags.NO_AUTO_START, 10000, None)
        except GLib.Error as error:
            name = Gio.DBusError.get_remote_error(error)
            if name is None:
                raise
            # strip_remote_error would change a copy of the error: PyGObject hands out its own.
            raise BusError(name, error.message.removeprefix(f"GDBus.Error:{name}: ")) from None
        return reply.unpack()

    def copies(self) -> list[str]:
        """The unique names of the copies queued for Quenvar's name, the owner first."""
        try:
            return self.call("org.freedesktop.DBus", "org.freedesktop.DBus", "ListQueuedOwners",
                             "(s)", (NAME,), path="/org/freedesktop/DBus")[0]
        except BusError as error:
            if error.name == "org.freedesktop.DBus.Error.NameHasNoOwner":
                return []
            raise

    def action(self, copy: str, name: str) -> None:
        self.call(copy, APPLICATION, "ActivateAction", "(sava{sv})", (name, [], {}))

    def state(self, copy: str) -> dict[str, object]:
        """The run's state as the copy's properties tell it: {"Active": ..., "Count": ...}."""
        properties = self.call(copy, "org.freedesktop.DBus.Properties", "GetAll", "(s)",
                               (STATE,))[0]
        return {name: properties[name] for name in ("Active", "Count")}


class PropertySignals:
    """The PropertiesChanged signals a copy sends, each a dict of the properties that changed,
    read on a connection of their own."""

    def __init__(self, address: str, sender: str):
        self._bus = Bus(address)
        self._changes: list[dict[str, object]] = []
        self._changed = threading.Condition()
        context = GLib.MainContext()
        self._loop = GLib.MainLoop(context)
        context.push_thread_default()
        try:
            self._bus._connection.signal_subscribe(
                sender, "org.freedesktop.DBus.Properties", "PropertiesChanged", PATH, STATE,
                Gio.DBusSignalFlags.NONE, self._received)
        finally:
            context.pop_thread_default()
        # The bus takes the subscription before it answers a later call on the same connection.
        self._bus.call("org.freedesktop.DBus", "org.freedesktop.DBus", "GetId",
                       path="/org/freedesktop/DBus")
        self._thread = threading.Thread(target=self._loop.run, daemon=True)
        self._thread.start()

    def _received(self, _connection, _sender, _path, _interface, _signal, args) -> None:
        _, changed, _ = args.unpack()
        with self._changed:
            self._changes.append(changed)
            self._changed.notify_all()

    def wait_for(self, done, timeout: float = 10.0) -> list[dict[str, object]]:
        """Waits until done(changes) holds for the changes seen so far; returns them."""
        with self._changed:
            self._changed.wait_for(lambda: done(self._changes), timeout)
            return list(self._changes)

    def close(self) -> None:
        self._loop.quit()
        self._thread.join(3)
        self._bus.close()
