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

from gi.repository import Gio, GLib

from standin_bus import BUS_NAME, OBJECT, Requests, interfaces, own, report, serve

REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
POINTER = 2
KEYBOARD_AND_POINTER = 3

REMOTE_DESKTOP_INTERFACE = interfaces("""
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
  </interface>""")[0]
PROPERTIES = interfaces("""
  <interface name="org.freedesktop.DBus.Properties">
    <method name="GetAll">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="out"/>
    </method>
  </interface>""")[0]


class Portal:
    def __init__(self, bus: Gio.DBusConnection, options: argparse.Namespace):
        self.options = options
        self.requests = Requests(bus)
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

    def remote_desktop_call(self, _bus, sender: str, _path, _interface, method: str,
                            args: GLib.Variant, invocation: Gio.DBusMethodInvocation) -> None:
        if method in ("NotifyPointerMotion", "NotifyPointerButton"):
            if method == "NotifyPointerButton":
                report(call=method, button=args[2], state=args[3])
            invocation.return_value(None)
            return
        options = args[-1]
        report(call=method, options=options)
        path = self.requests.open(sender, method, options)
        invocation.return_value(GLib.Variant("(o)", (path,)))
        if method == "CreateSession":
            session = self.requests.open_session(sender, options)
            self.requests.respond(path, 0, {"session_handle": GLib.Variant("s", session)})
        elif method == "SelectDevices":
            self.persist = bool(options.get("persist_mode"))
            self.requests.respond(path, 0, {})
        elif self.options.start == "grant":
            self.grant(path)
        elif self.options.start == "decline":
            self.requests.respond(path, 1, {})
        else:
            self.held = path

    def grant(self, path: str) -> None:
        results = {"devices": GLib.Variant("u", POINTER)}
        if self.options.token and self.persist:
            results["restore_token"] = GLib.Variant("s", self.options.token)
        self.requests.respond(path, 0, results)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", type=int, default=2)
    parser.add_argument("--start", choices=("grant", "decline", "held"), default="grant")
    parser.add_argument("--token", default="")
    parser.add_argument("--silent", action="store_true")
    options = parser.parse_args()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    portal = Portal(bus, options)
    own(bus, BUS_NAME)

    def command(line: str) -> None:
        if line.strip() == "grant" and portal.held:
            portal.grant(portal.held)

    serve(command)


if __name__ == "__main__":
    main()
