"""A desktop portal backend for tests that offers RemoteDesktop only: it grants every request at
once, forwards the pointer's events to mutter's own remote desktop interface, and ends its
sessions when told to, as GNOME does when the user chooses "stop sharing" (GNOME's own backend
cannot be made to: only GNOME Shell ends its sessions). xdg-desktop-portal sits between it and
the program, as on a desktop.

    portal_backend.py
Owns BUS_NAME on the session bus of $DBUS_SESSION_BUS_ADDRESS and prints "ready"; each line
"end" on stdin ends every session (the pointer's device goes with it, as on GNOME) and is
answered "ended". Ends at the end of stdin. Needs Debian's python3-gi.
"""

from __future__ import annotations

import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.quenvartest"
MUTTER = "org.gnome.Mutter.RemoteDesktop"
MUTTER_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
POINTER = 2  # the pointer's bit among the portal's device types

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.impl.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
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
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>""").interfaces
REMOTE_DESKTOP, SESSION = INTERFACES


class Backend:
    def __init__(self, bus: Gio.DBusConnection):
        self.bus = bus
        self.sessions: dict[str, tuple[int, str]] = {}  # path: (registration, mutter session)
        bus.register_object("/org/freedesktop/portal/desktop", REMOTE_DESKTOP,
                            self.remote_desktop_call, self.property, None)

    def mutter(self, path: str, method: str, args: GLib.Variant | None = None,
               reply: str | None = None) -> GLib.Variant:
        interface = MUTTER if path == "/org/gnome/Mutter/RemoteDesktop" else MUTTER_SESSION
        return self.bus.call_sync(MUTTER, path, interface, method, args,
                                  GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, -1, None)

    @staticmethod
    def property(_bus, _sender, _path, _interface, name: str) -> GLib.Variant:
        return GLib.Variant("u", POINTER if name == "AvailableDeviceTypes" else 1)

    def remote_desktop_call(self, _bus, _sender, _path, _interface, method: str,
                            args: GLib.Variant, invocation: Gio.DBusMethodInvocation) -> None:
        granted = GLib.Variant("(ua{sv})", (0, {}))
        if method == "CreateSession":
            session = args[1]
            (mutter_session,) = self.mutter("/org/gnome/Mutter/RemoteDesktop",
                                            "CreateSession", None, "(o)").unpack()
            registration = self.bus.register_object(session, SESSION, self.session_call,
                                                    self.property, None)
            self.sessions[session] = (registration, mutter_session)
            invocation.return_value(granted)
        elif method == "SelectDevices":
            invocation.return_value(granted)
        elif method == "Start":
            self.mutter(self.sessions[args[1]][1], "Start")
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {"devices": GLib.Variant(
                "u", POINTER)})))
        elif args[0] not in self.sessions:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "no such session")
        else:
            mutter_session = self.sessions[args[0]][1]
            if method == "NotifyPointerMotion":
                self.mutter(mutter_session, "NotifyPointerMotionRelative",
                            GLib.Variant("(dd)", (args[2], args[3])))
            else:
                self.mutter(mutter_session, "NotifyPointerButton",
                            GLib.Variant("(ib)", (args[2], bool(args[3]))))
            invocation.return_value(None)

    def session_call(self, _bus, _sender, path: str, _interface, _method, _args,
                     invocation: Gio.DBusMethodInvocation) -> None:
        self.end(path, tell=False)  # Close: the program ended it
        invocation.return_value(None)

    def end(self, path: str, tell: bool) -> None:
        registration, mutter_session = self.sessions.pop(path)
        if tell:
            self.bus.emit_signal(None, path, "org.freedesktop.impl.portal.Session", "Closed",
                                 None)
        self.bus.unregister_object(registration)
        self.mutter(mutter_session, "Stop")

    def end_all(self) -> None:
        for path in list(self.sessions):
            self.end(path, tell=True)
        self.bus.flush_sync(None)


def main() -> None:
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    backend = Backend(bus)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "RequestName", GLib.Variant("(su)", (BUS_NAME, 4)), None,
                  Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    loop = GLib.MainLoop()

    def on_stdin(_source, _condition) -> bool:
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip() == "end":
            backend.end_all()
            print("ended", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    loop.run()


if __name__ == "__main__":
    main()
