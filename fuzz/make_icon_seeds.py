#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the icon fuzzer's seeds to seeds/icon/: small .ico files covering each pixel depth, a
missing mask, several entries and a PNG entry, beside res/MAINICON.ico which fuzz/run.sh adds.
Run it again after changing the list; the fuzzer uses the committed files."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "icon")


def bitmap(side, bpp, colors=0, mask=True):
    stride = (bpp * side + 31) // 32 * 4
    mask_stride = (side + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, bpp, 0, 0, 0, 0, colors, 0)
    palette = b"".join(struct.pack("<BBBB", i * 40 % 256, i * 90 % 256, i * 20 % 256, 0)
                       for i in range(colors or (1 << bpp if bpp <= 8 else 0)))
    pixels = bytes((x * 37 + y * 11) % 256 for y in range(side) for x in range(stride))
    if bpp <= 8 and colors:  # keep every index inside a short palette
        pixels = bytes(0 for _ in pixels)
    masks = bytes((0xF0 if y % 2 else 0x0F) for y in range(side) for _ in range(mask_stride))
    return header + palette + pixels + (masks if mask else b"")


def icon(entries):
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for side, bpp, data in entries:
        out += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
        body += data
    return out + body


PNG = b"\x89PNG\r\n\x1a\n" + b"\0" * 24

SEEDS = {
    "1bpp-16.ico": icon([(16, 1, bitmap(16, 1))]),
    "4bpp-8.ico": icon([(8, 4, bitmap(8, 4))]),
    "8bpp-short-palette.ico": icon([(16, 8, bitmap(16, 8, colors=3))]),
    "24bpp-16.ico": icon([(16, 24, bitmap(16, 24))]),
    "32bpp-no-mask.ico": icon([(16, 32, bitmap(16, 32, mask=False))]),
    "32bpp-mask.ico": icon([(8, 32, bitmap(8, 32))]),
    "png-and-bitmap.ico": icon([(32, 32, PNG), (16, 4, bitmap(16, 4)), (48, 1, bitmap(48, 1))]),
    "not-an-icon.ico": b"BM" + b"\0" * 40,
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
