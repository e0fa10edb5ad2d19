#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the cursor reader's fuzzer seeds to seeds/xcursor/: small Xcursor files with one image,
several nominal sizes, several frames of one size, and a comment chunk beside the image. Run it
again after changing the list; the fuzzer uses the committed files."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "xcursor")
IMAGE, COMMENT = 0xFFFD0002, 0xFFFE0001


def image(nominal, width, height, hot_x, hot_y, delay=0):
    pixels = b"".join(struct.pack("<I", 0xFF000000 | (x * 37 + y * 11) % 256 << 16)
                      for y in range(height) for x in range(width))
    return IMAGE, nominal, struct.pack("<9I", 36, IMAGE, nominal, 1, width, height, hot_x, hot_y,
                                       delay) + pixels


def comment(text):
    data = text.encode()
    return COMMENT, 1, struct.pack("<5I", 20, COMMENT, 1, 1, len(data)) + data


def xcursor(chunks):
    out = b"Xcur" + struct.pack("<III", 16, 0x10000, len(chunks))
    position = 16 + 12 * len(chunks)
    body = b""
    for kind, subtype, data in chunks:
        out += struct.pack("<III", kind, subtype, position)
        position += len(data)
        body += data
    return out + body


SEEDS = {
    "one.xcursor": [image(24, 4, 4, 1, 1)],
    "sizes.xcursor": [image(24, 3, 3, 0, 0), image(32, 4, 4, 2, 2), image(48, 6, 6, 3, 3)],
    "frames.xcursor": [image(24, 2, 2, 0, 0, 50), image(24, 2, 2, 1, 1, 50)],
    "comment.xcursor": [comment("seed"), image(16, 2, 3, 1, 2)],
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, chunks in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(xcursor(chunks))
