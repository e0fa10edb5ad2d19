#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws MAINICON.ico: a small window with a button and a line, in the 16 standard colours, drawn
anew at 32, 16 and 48 pixels (in that order in the file) and to scale at 20, 24, 40, 64 and 256,
so that no size is a blurred copy of another; each a 32-bit image with alpha, the 256-pixel one a
PNG as Windows stores its largest. Run it again after changing a drawing; the build uses the
committed .ico, and a test checks that this writes it byte for byte."""
import struct
import sys
import zlib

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


def draw_scaled(side):
    """The 32-pixel drawing's shapes at another size: each edge where the 32-pixel one has it,
    in proportion, frame, bevels and line as thick as a 32-pixel one's pixel is here."""
    p = Picture(side)
    t = max(1, round(side / 32))

    def at(c):  # a 32-pixel coordinate's left or top edge here
        return int(c * side / 32 + 0.5)

    def rect(x0, y0, x1, y1, c):  # the pixels a 32-pixel rectangle covers
        p.rect(at(x0), at(y0), at(x1 + 1) - 1, at(y1 + 1) - 1, c)

    rect(1, 2, 30, 29, BLACK)
    p.rect(at(1) + t, at(2) + t, at(31) - 1 - t, at(30) - 1 - t, SILVER)
    p.rect(at(1) + t, at(2) + t, at(31) - 1 - t, at(8) - 1, NAVY)
    rect(25, 4, 28, 6, SILVER)
    p.rect(at(3), at(9), at(29) - 1, at(30) - 1 - t, SILVER)
    # The line by the program's own subdivision, each of its pixels t x t here.
    thin = Picture(side)
    thin.line(at(3), at(9), at(19) + t - 1, at(27) + t - 1, BLACK)
    for y in range(side):
        for x in range(side):
            if thin.px[y][x] is not None:
                p.rect(x, y, min(x + t, side) - 1, min(y + t, side) - 1, BLACK)
    x0, y0, x1, y1 = at(20), at(12), at(28) - 1, at(17) - 1
    p.rect(x0, y0, x1, y1, SILVER)
    p.rect(x0, y0, x1, y0 + t - 1, WHITE)
    p.rect(x0, y0, x0 + t - 1, y1, WHITE)
    p.rect(x0, y1 - t + 1, x1, y1, GREY)
    p.rect(x1 - t + 1, y0, x1, y1, GREY)
    return p


def bgra(p):
    """The picture's rows, bottom-up, 4 bytes a pixel: blue, green, red, alpha."""
    out = bytearray()
    for y in reversed(range(p.side)):
        for c in p.px[y]:
            r, g, b = PALETTE[c] if c is not None else (0, 0, 0)
            out += bytes((b, g, r, 0 if c is None else 255))
    return bytes(out)


def encode(p):
    """One 32-bit bitmap image with its alpha, and the transparency mask older readers take."""
    side = p.side
    mask_stride = (side + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(side)):
        bits = 0
        for x in range(side):
            bits = (bits << 1) | (1 if p.px[y][x] is None else 0)
        bits <<= 8 * mask_stride - side
        mask += bits.to_bytes(mask_stride, "big")
    pixels = bgra(p)
    header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, len(pixels) + len(mask), 0,
                         0, 0, 0)
    return header + pixels + mask


def encode_png(p):
    """The picture as a PNG, RGBA, top row first, each row unfiltered: what Windows takes for
    its largest size."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    raw = bytearray()
    for y in range(p.side):
        raw.append(0)
        for c in p.px[y]:
            r, g, b = PALETTE[c] if c is not None else (0, 0, 0)
            raw += bytes((r, g, b, 0 if c is None else 255))
    header = struct.pack(">IIBBBBB", p.side, p.side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# The hand-drawn sizes first, as before, then the ones drawn to scale; the largest as a PNG.
pictures = [draw32(), draw16(), draw48()] + [draw_scaled(side) for side in (20, 24, 40, 64, 256)]
images = [encode_png(p) if p.side == 256 else encode(p) for p in pictures]
directory = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for p, image in zip(pictures, images):
    directory += struct.pack("<BBBBHHII", p.side % 256, p.side % 256, 0, 0, 1, 32, len(image),
                             offset)
    offset += len(image)
with open(sys.argv[1] if len(sys.argv) > 1 else "MAINICON.ico", "wb") as f:
    f.write(directory + b"".join(images))
