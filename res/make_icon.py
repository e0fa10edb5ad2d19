#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws MAINICON.ico: a small window with a button and a line, in the 16 standard colours, drawn
anew at 32, 16 and 48 pixels (in that order in the file) so that no size is a blurred copy of
another. Run it again after changing a drawing; the build uses the committed .ico."""
import struct
import sys

PALETTE = [  # standard 16-colour palette, index: (r, g, b)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, SILVER, GREY, WHITE, BLUE = 0, 4, 7, 8, 15, 12


class Picture:
    def __init__(self, side):
        self.side = side
        self.px = [[None] * side for _ in range(side)]  # None: transparent

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px[y][x] = c

    def line(self, x1, y1, x2, y2, c):
        # The program's own midpoint subdivision.
        if abs(x1 - x2) > 1 or abs(y1 - y2) > 1:
            mx, my = int((x1 + x2) / 2), int((y1 + y2) / 2)
            self.line(x1, y1, mx, my, c)
            self.line(mx, my, x2, y2, c)
        else:
            self.px[y1][x1] = self.px[y2][x2] = c

    def button(self, x0, y0, x1, y1):  # raised bevel
        self.rect(x0, y0, x1, y1, SILVER)
        self.rect(x0, y0, x1, y0, WHITE)
        self.rect(x0, y0, x0, y1, WHITE)
        self.rect(x0, y1, x1, y1, GREY)
        self.rect(x1, y0, x1, y1, GREY)


def draw32():
    p = Picture(32)
    p.rect(1, 2, 30, 29, BLACK)       # frame
    p.rect(2, 3, 29, 28, SILVER)      # window face
    p.rect(2, 3, 29, 7, NAVY)         # title bar
    p.rect(25, 4, 28, 6, SILVER)      # close box
    p.rect(3, 9, 28, 27, SILVER)      # client area
    p.line(3, 9, 19, 27, BLACK)       # the line
    p.button(20, 12, 27, 16)
    return p


def draw16():
    p = Picture(16)
    p.rect(0, 1, 15, 14, BLACK)
    p.rect(1, 2, 14, 13, SILVER)
    p.rect(1, 2, 14, 4, NAVY)
    p.rect(12, 3, 13, 3, SILVER)
    p.line(2, 6, 9, 13, BLACK)
    p.button(10, 7, 13, 10)
    return p


def draw48():
    p = Picture(48)
    p.rect(1, 3, 46, 44, BLACK)
    p.rect(2, 4, 45, 43, SILVER)
    p.rect(2, 4, 45, 11, NAVY)
    p.rect(38, 6, 43, 9, SILVER)
    p.line(4, 14, 28, 41, BLACK)
    p.button(30, 18, 41, 25)
    return p


def encode(p):
    """One 4-bit bitmap image with its transparency mask, as an icon file stores it."""
    side = p.side
    stride = (4 * side + 31) // 32 * 4
    mask_stride = (side + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(side)):  # bottom-up rows
        row = p.px[y]
        line = bytearray()
        for x in range(0, side, 2):
            a, b = row[x] or 0, row[x + 1] or 0
            line.append((a << 4) | b)
        xor += line.ljust(stride, b"\0")
        bits = 0
        for x in range(side):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        bits <<= 8 * mask_stride - side
        mask += bits.to_bytes(mask_stride, "big")
    header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 4, 0, len(xor) + len(mask), 0, 0,
                         16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + xor + mask


pictures = [draw32(), draw16(), draw48()]
images = [encode(p) for p in pictures]
directory = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for p, image in zip(pictures, images):
    directory += struct.pack("<BBBBHHII", p.side, p.side, 16, 0, 1, 4, len(image), offset)
    offset += len(image)
with open(sys.argv[1] if len(sys.argv) > 1 else "MAINICON.ico", "wb") as f:
    f.write(directory + b"".join(images))
