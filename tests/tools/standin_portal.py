"""A stand-in for the desktop portal's front end (org.freedesktop.portal.Desktop) that offers
RemoteDesktop, at version 1 or 2, answers as the test tells it, and reports every call the program
makes: for testing the program's side of the conversation (which options it sends, what it keeps
of the answers, what it withdraws) on any compositor, whatever portal the machine has.

    standin_portal.py --version 2 --start grant --token T1
Owns org.freedesktop.portal.Desktop on the session bus of $DBUS_SESSION_BUS_ADDRESS, prints
"ready", then one JSON object a line for each call: {"call": METHOD, "options": {...}} for
CreateSession, SelectDevices and Start; {"call": "NotifyPointerButton", "button": B, "state": S};
{"call": "Close", "of": METHOD} for a request the program withdrew; {"call": "Close", "of":
"session"}. --start: grant (with --token as the restore token, if given and asked to persist),
decline, or held (the question stays open until a line "grant" on stdin). --silent: GetAll is
never answered. A line "close" on stdin closes the latest session (its Closed signal), as GNOME's
"stop sharing" does.
--lose closed|backend: the session is lost as soon as it is granted, at the program's first
pointer event and before that call's answer: closed, or its backend ends. With backend the
stand-in also owns BACKEND and shows each session at the session's path there, as a desktop's
backend does, and grants only once the program has looked there, as it does from the session's
creation on.
--shortcuts: GlobalShortcuts and the host registry are offered too, on the same name, as
standin_shortcuts_portal.py --bind grant offers them, with its reports (the keys' CreateSession is
the one with an app_id). Ends at the end of stdin. Needs Debian's python3-gi.
"""

from __future__ import annotations

import argparse

from gi.repository import Gio, GLib

import standin_shortcuts_portal
from standin_bus import BUS_NAME, OBJECT, Properties, Requests, interfaces, own, report, serve

REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
BACKEND = "org.freedesktop.impl.portal.desktop.standin"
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
INTROSPECTABLE = interfaces("""
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>""")[0]
# What the backend shows at a session's path.
BACKEND_SESSION = """<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
  </interface>
</node>"""


class Portal:
    def __init__(self, bus: Gio.DBusConnection, options: argparse.Namespace,
                 properties: Properties):
        self.bus = bus
        self.options = options
        self.requests = Requests(bus)
        self.persist = False  # whether the program asked for its grant to be remembered
        self.held: str | None = None  # the Start request whose answer waits for the test
        self.silent_calls: list[Gio.DBusMethodInvocation] = []  # kept, never answered
        self.session: str | None = None  # the latest session
        self.lost = False  # whether --lose has been done
        self.looked_at: set[str] = set()  # sessions the program has looked for at the backend
        self.unseen_grant: str | None = None  # a Start answer that waits for that look
        bus.register_object(OBJECT, REMOTE_DESKTOP_INTERFACE, self.remote_desktop_call, None,
                            None)
        properties.serve(REMOTE_DESKTOP, self.properties_call)

    def properties_call(self, _bus, _sender, _path, _interface, method: str, args: GLib.Variant,
                        invocation: Gio.DBusMethodInvocation) -> None:
        if self.options.silent:
            self.silent_calls.append(invocation)
            return
        values = {"AvailableDeviceTypes": GLib.Variant("u", KEYBOARD_AND_POINTER),
                  "version": GLib.Variant("u", self.options.version)}
        if method == "Get":
            invocation.return_value(GLib.Variant("(v)", (values[args[1]],)))
        else:
            invocation.return_value(GLib.Variant("(a{sv})", (values,)))

    def remote_desktop_call(self, _bus, sender: str, _path, _interface, method: str,
                            args: GLib.Variant, invocation: Gio.DBusMethodInvocation) -> None:
        if method in ("NotifyPointerMotion", "NotifyPointerButton"):
            if method == "NotifyPointerButton":
                report(call=method, button=args[2], state=args[3])
            if self.options.lose and not self.lost:
                self.lose()
            invocation.return_value(None)
            return
        options = args[-1]
        report(call=method, options=options)
        path = self.requests.open(sender, method, options)
        invocation.return_value(GLib.Variant("(o)", (path,)))
        if method == "CreateSession":
            session = self.requests.open_session(sender, options)
            self.session = session
            if self.options.lose == "backend":
                self.bus.register_object(session, INTROSPECTABLE, self.backend_call, None, None)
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

    def backend_call(self, _bus, _sender, path: str, _interface, _method, _args,
                     invocation: Gio.DBusMethodInvocation) -> None:
        """The program looks for the backend that serves its session."""
        invocation.return_value(GLib.Variant("(s)", (BACKEND_SESSION,)))
        self.looked_at.add(path)
        if self.unseen_grant:
            self.grant(self.unseen_grant)

    def close(self) -> None:
        """The desktop closes the latest session."""
        self.bus.emit_signal(None, self.session, "org.freedesktop.portal.Session", "Closed",
                             GLib.Variant("(a{sv})", ({},)))

    def lose(self) -> None:
        """The session granted is lost. The program hears of it before the answer to its call:
        the Closed signal comes first from this connection, and the bus says the backend has
        gone before it answers the release."""
        self.lost = True
        if self.options.lose == "closed":
            self.close()
        else:
            self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               GLib.Variant("(s)", (BACKEND,)), None, Gio.DBusCallFlags.NONE,
                               -1, None)

    def grant(self, path: str) -> None:
        # The program must watch the backend before it is granted, or the backend's end would
        # pass unseen.
        if self.options.lose == "backend" and self.session not in self.looked_at:
            self.unseen_grant = path
            return
        self.unseen_grant = None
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
    parser.add_argument("--lose", choices=("closed", "backend"))
    parser.add_argument("--shortcuts", action="store_true")
    options = parser.parse_args()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    properties = Properties(bus)
    portal = Portal(bus, options, properties)
    if options.shortcuts:
        standin_shortcuts_portal.Portal(bus, standin_shortcuts_portal.parse_options([]),
                                        properties)
    if options.lose == "backend":
        own(bus, BACKEND)
    own(bus, BUS_NAME)

    def command(line: str) -> None:
        if line.strip() == "grant" and portal.held:
            portal.grant(portal.held)
        elif line.strip() == "close" and portal.session:
            portal.close()

    serve(command)


if __name__ == "__main__":
    main()
