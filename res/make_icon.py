#!/usr/bin/env python3
"""Draws MAINICON.ico: a small window with a button and a line, 32 x 32 in the 16 standard
colours. Run it again after changing the drawing; the build uses the committed .ico."""
import struct
import sys

PALETTE = [  # standard 16-colour palette, index: (r, g, b)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, SILVER, GREY, WHITE, BLUE = 0, 4, 7, 8, 15, 12

W = H = 32
px = [[None] * W for _ in range(H)]  # None: transparent


def rect(x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = c


def line(x1, y1, x2, y2, c):
    if abs(x1 - x2) > 1 or abs(y1 - y2) > 1:
        mx, my = int((x1 + x2) / 2), int((y1 + y2) / 2)
        line(x1, y1, mx, my, c)
        line(mx, my, x2, y2, c)
    else:
        px[y1][x1] = px[y2][x2] = c


rect(1, 2, 30, 29, BLACK)       # frame
rect(2, 3, 29, 28, SILVER)      # window face
rect(2, 3, 29, 7, NAVY)         # title bar
rect(25, 4, 28, 6, SILVER)      # close box
rect(3, 9, 28, 27, SILVER)      # client area
line(3, 9, 19, 27, BLACK)       # the line
rect(20, 12, 27, 16, SILVER)    # button, raised bevel
rect(20, 12, 27, 12, WHITE)
rect(20, 12, 20, 16, WHITE)
rect(20, 16, 27, 16, GREY)
rect(27, 12, 27, 16, GREY)

xor = bytearray()
mask = bytearray()
for y in reversed(range(H)):  # bottom-up rows
    row = px[y]
    for x in range(0, W, 2):
        a, b = row[x] or 0, row[x + 1] or 0
        xor.append((a << 4) | b)
    bits = 0
    for x in range(W):
        bits = (bits << 1) | (1 if row[x] is None else 0)
    mask += bits.to_bytes(4, "big")

header = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
image = header + palette + xor + mask
icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 16, 0, 1, 4, len(image), 22)
with open(sys.argv[1] if len(sys.argv) > 1 else "MAINICON.ico", "wb") as f:
    f.write(icon + image)
