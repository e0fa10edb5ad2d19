#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A settings portal that misbehaves, for the tests of what the program makes of one: it owns the
# portal's name on the session bus and answers the program's ReadAll with values of the wrong
# types; then an impostor on another connection sends the program a change straight, and the
# portal itself a change of the wrong type, and it says "negatives"; a while later the portal
# sends one good change, high contrast on, and says "valid".
#   portal.py malformed   as above
#   portal.py owner       owns the name and answers nothing (the test stops it)
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.Settings"
XML = """<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""

mode = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()


def say(word):
    print(word, flush=True)


def changed(connection, destination, space, key, value):
    connection.emit_signal(destination, PATH, IFACE, "SettingChanged",
                           GLib.Variant("(ssv)", (space, key, value)))


def negatives(caller):
    impostor = Gio.DBusConnection.new_for_address_sync(
        Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    changed(impostor, caller, "org.gnome.desktop.a11y.interface", "high-contrast",
            GLib.Variant("b", True))
    impostor.flush_sync(None)
    changed(bus, caller, "org.gnome.desktop.a11y.interface", "high-contrast",
            GLib.Variant("s", "true"))
    changed(bus, None, "org.gnome.desktop.interface", "text-scaling-factor",
            GLib.Variant("v", GLib.Variant("s", "2")))
    bus.flush_sync(None)
    say("negatives")
    GLib.timeout_add(1500, valid, caller)
    return False


def valid(caller):
    changed(bus, None, "org.gnome.desktop.a11y.interface", "high-contrast",
            GLib.Variant("b", True))
    bus.flush_sync(None)
    say("valid")
    return False


def call(connection, sender, path, iface, method, params, invocation):
    if method != "ReadAll":
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no")
        return
    v = GLib.Variant
    invocation.return_value(v("(a{sa{sv}})", ({
        "org.gnome.desktop.a11y.interface": {"high-contrast": v("s", "true")},
        "org.gnome.desktop.interface": {
            "text-scaling-factor": v("s", "1.25"),
            "cursor-size": v("v", v("v", v("i", 48))),
            "gtk-theme": v("i", 7),
        },
        "org.freedesktop.appearance": {"contrast": v("b", True), "color-scheme": v("d", 1.0)},
        "org.example.unknown": {"high-contrast": v("b", True)},
    },)))
    GLib.timeout_add(300, negatives, sender)


if mode == "malformed":
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(PATH, info.interfaces[0], call, None, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "RequestName", GLib.Variant("(su)", (NAME, 4)), None, 0, -1, None)
say("ready")
loop.run()
