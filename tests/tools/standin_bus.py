"""What the stand-in portals (standin_portal.py, standin_shortcuts_portal.py) share: the front
end's name and object, its properties interface answered for each portal interface served there,
the request and session objects the program names by its tokens, the Response signal sent after
the call's own reply, the JSON line reported for each call, and the main loop that prints "ready"
and takes the test's commands from stdin until its end. Needs Debian's python3-gi.
"""

from __future__ import annotations

import json
import sys
from typing import Callable

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT = "/org/freedesktop/portal/desktop"


def interfaces(xml: str) -> list[Gio.DBusInterfaceInfo]:
    """The D-Bus interfaces that xml, a run of <interface> elements, describes."""
    return Gio.DBusNodeInfo.new_for_xml(f"<node>{xml}</node>").interfaces


REQUEST, SESSION, PROPERTIES = interfaces("""
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}"/></signal>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="out"/>
    </method>
  </interface>""")


def report(**call) -> None:
    print(json.dumps(call), flush=True)


def object_name(sender: str) -> str:
    return sender[1:].replace(".", "_")


def own(bus: Gio.DBusConnection, name: str) -> None:
    """Takes the name, or ends the stand-in before it says "ready": a stand-in left over from
    before would otherwise answer in its place."""
    (answer,) = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (name, 4)), None, Gio.DBusCallFlags.NONE,
                              -1, None).unpack()
    if answer != 1:  # the primary owner
        sys.exit(f"{name} is taken by another")


class Properties:
    """The front end object's org.freedesktop.DBus.Properties, shared by the portal interfaces
    one stand-in serves there: a call about one of them goes to the Gio method-call handler
    given for it, one about any other is refused."""

    def __init__(self, bus: Gio.DBusConnection):
        self.handlers: dict[str, Callable] = {}
        bus.register_object(OBJECT, PROPERTIES, self.call, None, None)

    def serve(self, interface: str, handler: Callable) -> None:
        self.handlers[interface] = handler

    def call(self, bus, sender, path, interface, method, args,
             invocation: Gio.DBusMethodInvocation) -> None:
        handler = self.handlers.get(args[0])
        if handler is None:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs",
                                         "no such interface")
            return
        handler(bus, sender, path, interface, method, args, invocation)


class Requests:
    """The request and session objects of the calls the program makes."""

    def __init__(self, bus: Gio.DBusConnection):
        self.bus = bus
        self.registrations: dict[str, int] = {}  # the requests not yet answered or withdrawn

    def open(self, sender: str, method: str, options: dict) -> str:
        """Makes the request object the program names by its handle_token; its Close is
        reported as {"call": "Close", "of": method}."""
        path = f"{OBJECT}/request/{object_name(sender)}/{options['handle_token']}"

        def close(_bus, _sender, _path, _interface, _method, _args, invocation) -> None:
            report(call="Close", of=method)
            self.unregister(path)
            invocation.return_value(None)

        self.registrations[path] = self.bus.register_object(path, REQUEST, close, None, None)
        return path

    def unregister(self, path: str) -> None:
        if path in self.registrations:
            self.bus.unregister_object(self.registrations.pop(path))

    def respond(self, path: str, code: int, results: dict) -> None:
        """The request's answer, after the call's own reply, as the portal sends it; none for a
        request the program withdrew meanwhile."""

        def send() -> bool:
            if path in self.registrations:
                self.bus.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                                     GLib.Variant("(ua{sv})", (code, results)))
                self.unregister(path)
            return False

        GLib.idle_add(send)

    def open_session(self, sender: str, options: dict) -> str:
        """Makes the session object the program names by its session_handle_token; its Close is
        reported as {"call": "Close", "of": "session"}."""
        path = f"{OBJECT}/session/{object_name(sender)}/{options['session_handle_token']}"

        def close(_bus, _sender, _path, _interface, _method, _args, invocation) -> None:
            report(call="Close", of="session")
            invocation.return_value(None)

        self.bus.register_object(path, SESSION, close, None, None)
        return path


def serve(command: Callable[[str], None]) -> None:
    """Says "ready", then hands each line of stdin to command until stdin ends."""
    print("ready", flush=True)
    loop = GLib.MainLoop()

    def on_stdin(*_) -> bool:
        line = sys.stdin.readline()
        if not line:
            loop.quit()
        else:
            command(line)
        return bool(line)

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    loop.run()
