#!/usr/bin/python3
"""The assistive-technology side of the accessibility tests: finds a program on the accessibility
bus as a screen reader does, through the system's own client library, and reports what it sees
and hears, one "key=value" a line.

    client.py describe APP           the application, its forms and their children
    client.py press APP FORM CONTROL does the control's first action; pressed=True|False
    client.py listen APP [N]         READY, then the events it hears until a control was
                                     announced focused N times (1 unless given; or 20 s passed)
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
    for form in app:
        describe(form, form.name)
        print(f"{form.name}.children={'|'.join(c.name for c in form)}")
        for c in form:
            describe(c, f"{form.name}/{c.name}")


def command_press(name, form, control):
    target = child(child(find_application(name), form), control)
    print(f"pressed={target.queryAction().doAction(0)}")


def command_listen(name, times="1"):
    from gi.repository import GLib

    left = [int(times)]

    def heard(event):
        if event.host_application is None or event.host_application.name != name:
            return
        source = event.source
        print(f"event={event.type} {source.name} {role(source)} {event.detail1}",
              flush=True)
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
    commands = {"describe": command_describe, "press": command_press, "listen": command_listen}
    if len(sys.argv) < 3 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]](*sys.argv[2:])
