#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The assistive-technology side of the accessibility tests: finds a program on the accessibility
bus as a screen reader does, through the system's own client library, and reports what it sees
and hears, one "key=value" a line.

    client.py describe APP           the application, its forms and their children
    client.py press APP FORM CONTROL does the control's first action; pressed=True|False
    client.py listen APP [N]         READY, then the events it hears until a control was
                                     announced focused N times (1 unless given; or 20 s passed)
    client.py keys [TEXT...]         a keystroke listener as a screen reader registers one
                                     (synchronous, preemptive, every modifier mask): READY, then
                                     each key it hears, taking those whose text is a TEXT, until
                                     killed or 120 s passed
    client.py grab APP FORM CONTROL  asks the control to take the focus; grabbed=True|False
    client.py desktop APP            once APP is on the desktop and every application there has
                                     handled what it was sent before: applications=NAME...
    client.py forge APP SIGNAL...    as any connection on the bus may, sends APP itself each
                                     SIGNAL: registry-gone, the bus's word that the registry left;
                                     listener-registered, the registry's that a keystroke listener
                                     came; then waits until APP has handled them: forged=True
    client.py echo APP SIZE          calls APP's root with names of SIZE bytes where interface,
                                     property and object names go; for each, its answer's error
                                     name and the size of the error's text in bytes
"""
import sys
import time

import pyatspi

TIMEOUT = 20.0


def find_application(name):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.02)
    sys.exit(f"no application {name!r} on the accessibility bus")


def child(parent, name):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        for c in parent:
            if c is not None and c.name == name:
                return c
        time.sleep(0.02)
    sys.exit(f"{parent.name!r} has no child {name!r}")


def states(accessible):
    names = [pyatspi.stateToString(s) for s in accessible.getState().getStates()]
    return " ".join(sorted(names))


def extents(accessible, coords):
    e = accessible.queryComponent().getExtents(coords)
    return f"{e.x} {e.y} {e.width} {e.height}"


def role(accessible):
    """The role by its number: the names at-spi2 gives the roles change between its releases
    ("push button", later "button"), the numbers do not."""
    return int(accessible.getRole())


def describe(accessible, key):
    print(f"{key}.role={role(accessible)}")
    print(f"{key}.states={states(accessible)}")
    print(f"{key}.index={accessible.getIndexInParent()}")
    print(f"{key}.parent={accessible.parent.name}")
    print(f"{key}.screen={extents(accessible, pyatspi.DESKTOP_COORDS)}")
    print(f"{key}.window={extents(accessible, pyatspi.WINDOW_COORDS)}")
    component = accessible.queryComponent()
    for coords, name in ((pyatspi.DESKTOP_COORDS, "screen"), (pyatspi.WINDOW_COORDS, "window")):
        x, y = component.getPosition(coords)
        print(f"{key}.{name}.position={x} {y}")
    width, height = component.getSize()
    print(f"{key}.size={width} {height}")
    print(f"{key}.layer={int(component.getLayer())} {component.getMDIZOrder()} {component.getAlpha()}")
    try:
        text = accessible.queryText()
        print(f"{key}.text={text.getText(0, -1)}")
        words, offset = [], 0
        while offset < text.characterCount:
            word, start, end = text.getStringAtOffset(offset, pyatspi.TEXT_GRANULARITY_WORD)
            words.append(word)
            offset = max(end, offset + 1)
        print(f"{key}.words={'|'.join(words)}")
    except NotImplementedError:
        pass
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return
    names = [action.getName(i) for i in range(action.nActions)]
    print(f"{key}.actions={' '.join(names)}")


def command_describe(name):
    app = find_application(name)
    print(f"application.role={role(app)}")
    print(f"application.toolkit={app.get_toolkit_name()}")
    print(f"application.version={app.get_toolkit_version()}")
    print(f"application.children={' '.join(f.name for f in app)}")
    print(f"application.locale={app.get_object_locale()}")
    for form in app:
        describe(form, form.name)
        print(f"{form.name}.children={'|'.join(c.name for c in form)}")
        for c in form:
            describe(c, f"{form.name}/{c.name}")


def command_press(name, form, control):
    target = child(child(find_application(name), form), control)
    print(f"pressed={target.queryAction().doAction(0)}")


def command_grab(name, form, control):
    target = child(child(find_application(name), form), control)
    print(f"grabbed={target.queryComponent().grabFocus()}")


def command_keys(*take):
    from gi.repository import GLib

    def heard(event):
        kind = "press" if event.type == pyatspi.KEY_PRESSED_EVENT else "release"
        print(f"key={kind} {event.id} {event.hw_code} {event.modifiers} {event.event_string} "
              f"{bool(event.is_text)}", flush=True)
        return event.event_string in take

    pyatspi.Registry.registerKeystrokeListener(
        heard, mask=pyatspi.allModifiers(),
        kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT), synchronous=True,
        preemptive=True)

    GLib.timeout_add(120000, pyatspi.Registry.stop)
    print("READY", flush=True)
    pyatspi.Registry.start()


REGISTRY = "org.a11y.atspi.Registry"
ROOT = "/org/a11y/atspi/accessible/root"


def accessibility_bus():
    """The bus as the client library finds it: AT_SPI_BUS_ADDRESS, else the session's launcher."""
    import os
    from gi.repository import Gio, GLib

    address = os.environ.get("AT_SPI_BUS_ADDRESS")
    if not address:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                    None, GLib.VariantType("(s)"), 0, -1, None).unpack()[0]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def call(bus, destination, path, interface, member, args=None, reply="()"):
    from gi.repository import GLib
    return bus.call_sync(destination, path, interface, member, args, GLib.VariantType(reply), 0,
                         30000, None).unpack()


def applications(bus):
    """The desktop's children, each (bus name, name), as the registry lists them."""
    from gi.repository import GLib
    children = call(bus, REGISTRY, ROOT, "org.a11y.atspi.Accessible", "GetChildren",
                    reply="(a(so))")[0]
    named = []
    for unique, path in children:
        name = call(bus, unique, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")), "(v)")[0]
        named.append((unique, name))
    return named


def application_bus_name(bus, name):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        for unique, app in applications(bus):
            if app == name:
                return unique
        time.sleep(0.02)
    sys.exit(f"no application {name!r} on the accessibility bus")


def settle(bus, unique):
    """Returns once the connection unique handled all it was sent before: it answers in turn."""
    call(bus, unique, "/", "org.freedesktop.DBus.Peer", "Ping")


def command_desktop(name):
    bus = accessibility_bus()
    application_bus_name(bus, name)
    for unique, _ in applications(bus):
        settle(bus, unique)
    print(f"applications={' '.join(app for _, app in applications(bus))}")


def command_forge(name, *signals):
    from gi.repository import GLib
    bus = accessibility_bus()
    unique = application_bus_name(bus, name)
    listener = GLib.Variant("(souua(iisi)u(bbb))",
                            (bus.get_unique_name(), "/org/a11y/atspi/listeners/0", 0, 0, [], 0,
                             (True, True, False)))
    forged = {
        "registry-gone": ("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                          GLib.Variant("(sss)", (REGISTRY, ":1.1", ""))),
        "listener-registered": ("/org/a11y/atspi/registry/deviceeventcontroller",
                                "org.a11y.atspi.DeviceEventListener",
                                "KeystrokeListenerRegistered", GLib.Variant.new_tuple(listener)),
    }
    for signal in signals:
        bus.emit_signal(unique, *forged[signal])
    settle(bus, unique)
    print("forged=True")


def command_echo(name, size):
    from gi.repository import Gio, GLib
    bus = accessibility_bus()
    unique = application_bus_name(bus, name)
    long_name = "x" * int(size)
    properties = "org.freedesktop.DBus.Properties"
    accessible = "org.a11y.atspi.Accessible"
    calls = {
        "getall": (ROOT, properties, "GetAll", GLib.Variant("(s)", (long_name,))),
        "get.interface": (ROOT, properties, "Get", GLib.Variant("(ss)", (long_name, "Name"))),
        "get.property": (ROOT, properties, "Get", GLib.Variant("(ss)", (accessible, long_name))),
        # A message's header takes a path of tens of kilobytes, not megabytes.
        "object": (ROOT + "/" + long_name[:30000], accessible, "GetRole", None),
    }
    for key, (path, interface, member, args) in calls.items():
        try:
            bus.call_sync(unique, path, interface, member, args, None, 0, 60000, None)
            print(f"{key}=answered")
        except GLib.Error as e:
            print(f"{key}={Gio.DBusError.get_remote_error(e)} {len(e.message.encode())}")


def command_listen(name, times="1"):
    from gi.repository import GLib

    left = [int(times)]

    def heard(event):
        if event.host_application is None or event.host_application.name != name:
            return
        source = event.source
        line = f"event={event.type} {source.name} {role(source)} {event.detail1}"
        if event.type.startswith("window:"):
            line += f" data={event.any_data}"
        print(line, flush=True)
        if event.type == "object:state-changed:focused" and event.detail1 == 1:
            left[0] -= 1
            if left[0] == 0:
                pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(
        heard, "window:activate", "window:deactivate", "object:state-changed:active",
        "object:state-changed:focused")
    GLib.timeout_add(int(TIMEOUT * 1000), pyatspi.Registry.stop)
    # The registry knows of the listener once it answered; only then may the program start.
    pyatspi.Registry.getDesktop(0).childCount
    print("READY", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    commands = {"describe": command_describe, "press": command_press, "listen": command_listen,
                "keys": command_keys, "grab": command_grab, "desktop": command_desktop,
                "forge": command_forge, "echo": command_echo}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]](*sys.argv[2:])
