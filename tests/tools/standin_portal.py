"""A stand-in for the desktop portal's front end (org.freedesktop.portal.Desktop) that offers
RemoteDesktop alone, at version 1 or 2, answers as the test tells it, and reports every call the
program makes: for testing the program's side of the conversation (which options it sends, what it
keeps of the answers, what it withdraws) on any compositor, whatever portal the machine has.

    standin_portal.py --version 2 --start grant --token T1
Owns org.freedesktop.portal.Desktop on the session bus of $DBUS_SESSION_BUS_ADDRESS, prints
"ready", then one JSON object a line for each call: {"call": METHOD, "options": {...}} for
CreateSession, SelectDevices and Start; {"call": "NotifyPointerButton", "button": B, "state": S};
{"call": "Close", "of": METHOD} for a request the program withdrew; {"call": "Close", "of":
"session"}. --start: grant (with --token as the restore token, if given and asked to persist),
decline, or held (the question stays open until a line "grant" on stdin). --silent: GetAll is
never answered. Ends at the end of stdin. Needs Debian's python3-gi.
"""

from __future__ import annotations

import argparse
import json
import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
POINTER = 2
KEYBOARD_AND_POINTER = 3

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="NotifyPointerMotion">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="d" direction="in"/><arg type="d" direction="in"/>
    </method>
    <method name="NotifyPointerButton">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="i" direction="in"/><arg type="u" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}"/></signal>
  </interface>
</node>""").interfaces
REMOTE_DESKTOP_INTERFACE, REQUEST, SESSION = INTERFACES
PROPERTIES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="GetAll">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="out"/>
    </method>
  </interface>
</node>""").interfaces[0]


def report(**call) -> None:
    print(json.dumps(call), flush=True)


class Portal:
    def __init__(self, bus: Gio.DBusConnection, options: argparse.Namespace):
        self.bus = bus
        self.options = options
        self.registrations: dict[str, int] = {}
        self.persist = False  # whether the program asked for its grant to be remembered
        self.held: str | None = None  # the Start request whose answer waits for the test
        self.silent_calls: list[Gio.DBusMethodInvocation] = []  # kept, never answered
        bus.register_object(OBJECT, REMOTE_DESKTOP_INTERFACE, self.remote_desktop_call, None,
                            None)
        bus.register_object(OBJECT, PROPERTIES, self.properties_call, None, None)

    def properties_call(self, _bus, _sender, _path, _interface, _method, args,
                        invocation: Gio.DBusMethodInvocation) -> None:
        if self.options.silent:
            self.silent_calls.append(invocation)
            return
        if args[0] != REMOTE_DESKTOP:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs",
                                         "no such interface")
            return
        invocation.return_value(GLib.Variant("(a{sv})", ({
            "AvailableDeviceTypes": GLib.Variant("u", KEYBOARD_AND_POINTER),
            "version": GLib.Variant("u", self.options.version)},)))

    def request(self, sender: str, method: str, options: dict) -> str:
        """Makes the request object the program names by its handle_token."""
        path = f"{OBJECT}/request/{sender[1:].replace('.', '_')}/{options['handle_token']}"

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
        """The request's answer, after the call's own reply, as the portal sends it."""

        def send() -> bool:
            if path in self.registrations:
                self.bus.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                                     GLib.Variant("(ua{sv})", (code, results)))
                self.unregister(path)
            return False

        GLib.idle_add(send)

    def remote_desktop_call(self, _bus, sender: str, _path, _interface, method: str,
                            args: GLib.Variant, invocation: Gio.DBusMethodInvocation) -> None:
        if method in ("NotifyPointerMotion", "NotifyPointerButton"):
            if method == "NotifyPointerButton":
                report(call=method, button=args[2], state=args[3])
            invocation.return_value(None)
            return
        options = args[-1]
        report(call=method, options=options)
        path = self.request(sender, method, options)
        invocation.return_value(GLib.Variant("(o)", (path,)))
        if method == "CreateSession":
            session = f"{OBJECT}/session/{sender[1:].replace('.', '_')}/" \
                      f"{options['session_handle_token']}"

            def close(_bus, _sender, _path, _interface, _method, _args, call) -> None:
                report(call="Close", of="session")
                call.return_value(None)

            self.bus.register_object(session, SESSION, close, None, None)
            self.respond(path, 0, {"session_handle": GLib.Variant("s", session)})
        elif method == "SelectDevices":
            self.persist = bool(options.get("persist_mode"))
            self.respond(path, 0, {})
        elif self.options.start == "grant":
            self.grant(path)
        elif self.options.start == "decline":
            self.respond(path, 1, {})
        else:
            self.held = path

    def grant(self, path: str) -> None:
        results = {"devices": GLib.Variant("u", POINTER)}
        if self.options.token and self.persist:
            results["restore_token"] = GLib.Variant("s", self.options.token)
        self.respond(path, 0, results)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", type=int, default=2)
    parser.add_argument("--start", choices=("grant", "decline", "held"), default="grant")
    parser.add_argument("--token", default="")
    parser.add_argument("--silent", action="store_true")
    options = parser.parse_args()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    portal = Portal(bus, options)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "RequestName", GLib.Variant("(su)", (BUS_NAME, 4)), None,
                  Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    loop = GLib.MainLoop()

    def on_stdin(*_) -> bool:
        line = sys.stdin.readline()
        if not line:
            loop.quit()
        elif line.strip() == "grant" and portal.held:
            portal.grant(portal.held)
        return bool(line)

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    loop.run()


if __name__ == "__main__":
    main()
