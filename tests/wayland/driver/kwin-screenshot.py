# SPDX-License-Identifier: MIT
"""Writes KWin's picture of the active window's client area, at the screen's own resolution, to
standard output as a binary PPM, through KWin's ScreenShot2 D-Bus interface. With "area X Y W H"
(logical coordinates) it writes that part of the screen instead."""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# QImage's formats that KWin hands out: 32-bit pixels, blue first in memory, or red first.
BGRA = {4, 5, 6}  # RGB32, ARGB32, ARGB32_Premultiplied
RGBA = {16, 17, 18}  # RGBX8888, RGBA8888, RGBA8888_Premultiplied


def capture(method, args):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read, write = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write)
    os.close(write)
    options = {
        "include-cursor": GLib.Variant("b", False),
        "include-decoration": GLib.Variant("b", False),
        "native-resolution": GLib.Variant("b", True),
    }
    signature = "(" + args[0] + "a{sv}h)"
    values = tuple(args[1:]) + (options, index)
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method,
        GLib.Variant(signature, values), GLib.VariantType("(a{sv})"),
        Gio.DBusCallFlags.NONE, 10000, fds, None)
    fds = None  # closes the writing end held by the list, so that the pipe ends
    results = reply.unpack()[0]
    data = bytearray()
    with os.fdopen(read, "rb") as pipe:
        while chunk := pipe.read(1 << 20):
            data += chunk
    return results, bytes(data)


def main():
    if sys.argv[1:2] == ["area"]:
        x, y, w, h = (int(v) for v in sys.argv[2:6])
        results, data = capture("CaptureArea", ["iiuu", x, y, w, h])
    else:
        results, data = capture("CaptureActiveWindow", [""])
    width, height = results["width"], results["height"]
    stride, form = results["stride"], results["format"]
    if form not in BGRA | RGBA:
        sys.exit(f"screenshot.py: an image of QImage format {form}")
    red, blue = (2, 0) if form in BGRA else (0, 2)
    out = bytearray()
    for y in range(height):
        row = data[y * stride:y * stride + 4 * width]
        line = bytearray(3 * width)
        line[0::3], line[1::3], line[2::3] = row[red::4], row[1::4], row[blue::4]
        out += line
    sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height) + out)


main()
