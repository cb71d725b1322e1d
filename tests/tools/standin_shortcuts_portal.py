"""A stand-in for the desktop portal's front end (org.freedesktop.portal.Desktop) that offers
GlobalShortcuts and the host application registry, keeps the order the real portal demands, answers
as the test tells it, and reports every call the program makes: for testing the program's side of
--global-keys on any display, whatever portal the machine has.

    standin_shortcuts_portal.py --bind grant [--trigger stop=Ctrl+Alt+S] [--kwin-version 6.3.6]
                                [--version 2] [--configure fail]
Owns org.freedesktop.portal.Desktop on the session bus of $DBUS_SESSION_BUS_ADDRESS, prints
"ready", then one JSON object a line for each call: {"call": "Register", "app_id": A, "first": F,
"sender": S} (F: no other call to the portal came before it on that connection; when false it is
refused, as the real portal refuses it; S: the connection's unique name); {"call":
"CreateSession", "app_id": A, "options": {...}}; {"call": "BindShortcuts", "app_id": A,
"session": S, "shortcuts": [[ID, {...}], ...], "asked": Q} (Q: the first bind for that
application id, where GNOME asks the user); {"call": "ConfigureShortcuts", "session": S,
"parent_window": W, "options": {...}, "by_owner": O} (O: on the connection that made the
session); {"call": "Close", "of": METHOD} for a request the program withdrew (it then gets no
answer); {"call": "Close", "of": "session"}.
--bind: grant (response 0 with the shortcuts), gnome48 (response 2 with the shortcuts, as GNOME
48.0 answers), decline (1, none), cancel (2, none, as GNOME answers its Cancel), fail (a D-Bus
error), wait (no answer, as while the user reads the question). Each shortcut's
trigger_description is what --trigger gives for its id, else a label of its preferred_trigger.
A line "activate ID" on stdin sends Activated for the latest session; "change ID=TEXT" gives
that shortcut another key and sends ShortcutsChanged, "remove ID" takes it away and sends
ShortcutsChanged. --version: the interface's version, 1 by default, as before the portal's 1.21;
ConfigureShortcuts, added in version 2, is refused as unknown below it, and with --configure
fail answered with a D-Bus error. --no-registry: Register is unknown, as before the portal's
1.19.3, and the application id stays empty. With --kwin-version it
also owns org.kde.KWin and answers supportInformation as KWin does. Ends at the end of stdin.
Needs Debian's python3-gi.
"""

from __future__ import annotations

import argparse
import time

from gi.repository import Gio, GLib

from standin_bus import BUS_NAME, OBJECT, Properties, Requests, interfaces, own, report, serve

GLOBAL_SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"

SHORTCUTS_INTERFACE, REGISTRY = interfaces("""
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="ConfigureShortcuts">
      <arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    </method>
  </interface>""")
KWIN = interfaces("""
  <interface name="org.kde.KWin">
    <method name="supportInformation"><arg type="s" direction="out"/></method>
  </interface>""")[0]


def label(trigger: str) -> str:
    """A desktop's label for a trigger in the shortcuts format: "CTRL+SHIFT+F10" becomes
    "Ctrl+Shift+F10"."""
    names = {"CTRL": "Ctrl", "SHIFT": "Shift", "ALT": "Alt", "Escape": "Esc"}
    return "+".join(names.get(part, part) for part in trigger.split("+"))


class Portal:
    def __init__(self, bus: Gio.DBusConnection, options: argparse.Namespace,
                 properties: Properties):
        self.bus = bus
        self.options = options
        self.requests = Requests(bus)
        self.app_ids: dict[str, str] = {}  # each connection's application id
        self.callers: set[str] = set()  # connections that have called the portal
        self.bound_for: set[str] = set()  # application ids the "user" was asked for
        self.session: str | None = None
        self.session_owners: dict[str, str] = {}  # the connection that made each session
        self.bound: list[tuple[str, dict]] = []  # the latest session's shortcuts
        self.triggers = dict(t.split("=", 1) for t in options.trigger)
        for interface in (SHORTCUTS_INTERFACE, REGISTRY):
            bus.register_object(OBJECT, interface, self.call, None, None)
        properties.serve(GLOBAL_SHORTCUTS, self.call)

    def call(self, _bus, sender: str, _path, interface: str, method: str, args: GLib.Variant,
             invocation: Gio.DBusMethodInvocation) -> None:
        first = sender not in self.callers
        self.callers.add(sender)
        if method == "Register":
            report(call=method, app_id=args[0], first=first, sender=sender)
            if self.options.no_registry:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod",
                                             f"No such interface “{interface}”")
                return
            if not first:
                invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                             "Connection already associated with an "
                                             "application ID")
                return
            self.app_ids[sender] = args[0]
            invocation.return_value(None)
        elif interface == "org.freedesktop.DBus.Properties":
            if method == "Get":
                invocation.return_value(GLib.Variant("(v)", (
                    GLib.Variant("u", self.options.version),)))
            else:
                invocation.return_value(GLib.Variant("(a{sv})", ({
                    "version": GLib.Variant("u", self.options.version)},)))
        elif method == "ConfigureShortcuts":
            session, parent, options = args
            # The real portal serves a session only to the connection that made it.
            report(call=method, session=session, parent_window=parent, options=options,
                   by_owner=self.session_owners.get(session) == sender)
            if self.options.version < 2:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod",
                                             f"No such method “{method}”")
            elif self.options.configure == "fail":
                invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                             "No shortcuts dialog available")
            else:
                invocation.return_value(None)
        elif method == "CreateSession":
            options = args[0]
            report(call=method, app_id=self.app_ids.get(sender, ""), options=options)
            path = self.requests.open(sender, method, options)
            invocation.return_value(GLib.Variant("(o)", (path,)))
            session = self.requests.open_session(sender, options)
            self.session = session
            self.session_owners[session] = sender
            self.requests.respond(path, 0, {"session_handle": GLib.Variant("o", session)})
        else:  # BindShortcuts
            session, shortcuts, _parent, options = args
            app_id = self.app_ids.get(sender, "")
            report(call=method, app_id=app_id, session=session, shortcuts=shortcuts,
                   asked=app_id not in self.bound_for)
            self.bound_for.add(app_id)
            if self.options.bind == "fail":
                invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                             "Could not register the shortcuts")
                return
            path = self.requests.open(sender, method, options)
            invocation.return_value(GLib.Variant("(o)", (path,)))
            bound = [(id, {"description": GLib.Variant("s", properties["description"]),
                           "trigger_description": GLib.Variant(
                               "s", self.triggers.get(id, label(properties["preferred_trigger"])))})
                     for id, properties in shortcuts]
            self.bound = bound
            if self.options.bind == "wait":
                return
            code, results = {
                "grant": (0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)}),
                "gnome48": (2, {"shortcuts": GLib.Variant("a(sa{sv})", bound)}),
                "decline": (1, {}),
                "cancel": (2, {}),
            }[self.options.bind]
            self.requests.respond(path, code, results)

    def change(self, id: str, trigger: str) -> None:
        """The user gave a shortcut another key in the desktop's settings."""
        for shortcut_id, properties in self.bound:
            if shortcut_id == id:
                properties["trigger_description"] = GLib.Variant("s", trigger)
        self.bus.emit_signal(None, OBJECT, GLOBAL_SHORTCUTS, "ShortcutsChanged", GLib.Variant(
            "(oa(sa{sv}))", (self.session, self.bound)))

    def remove(self, id: str) -> None:
        """The user took the shortcut's key away in the desktop's settings."""
        self.bound = [(shortcut_id, properties) for shortcut_id, properties in self.bound
                      if shortcut_id != id]
        self.bus.emit_signal(None, OBJECT, GLOBAL_SHORTCUTS, "ShortcutsChanged", GLib.Variant(
            "(oa(sa{sv}))", (self.session, self.bound)))

    def activate(self, id: str) -> None:
        self.bus.emit_signal(None, OBJECT, GLOBAL_SHORTCUTS, "Activated", GLib.Variant(
            "(osta{sv})", (self.session, id, time.monotonic_ns() // 1000, {})))


def parse_options(args: list[str] | None = None) -> argparse.Namespace:
    """The command line's options; those of args when given."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", choices=("grant", "gnome48", "decline", "cancel", "fail", "wait"),
                        default="grant")
    parser.add_argument("--trigger", action="append", default=[], metavar="ID=TEXT")
    parser.add_argument("--kwin-version", default="")
    parser.add_argument("--no-registry", action="store_true")
    parser.add_argument("--version", type=int, default=1)
    parser.add_argument("--configure", choices=("show", "fail"), default="show")
    return parser.parse_args(args)


def main() -> None:
    options = parse_options()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    portal = Portal(bus, options, Properties(bus))
    own(bus, BUS_NAME)
    if options.kwin_version:
        def support_information(*args) -> None:
            args[-1].return_value(GLib.Variant("(s)", (
                "KWin Support Information:\n\nVersion\n=======\n"
                f"KWin version: {options.kwin_version}\nQt Version: 6.8.2\n",)))

        bus.register_object("/KWin", KWIN, support_information, None, None)
        own(bus, "org.kde.KWin")

    def command(line: str) -> None:
        if line.startswith("activate ") and portal.session:
            portal.activate(line.split()[1])
        elif line.startswith("change ") and portal.session:
            portal.change(*line.split(maxsplit=1)[1].strip().split("=", 1))
        elif line.startswith("remove ") and portal.session:
            portal.remove(line.split()[1])

    serve(command)


if __name__ == "__main__":
    main()
