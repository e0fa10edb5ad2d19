#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""set_version.py IN OUT A.B.C.D: a copy of the program IN whose version resource's numbers
(the file and product versions that Windows Installer compares) are A.B.C.D, for an installer
that stands in for an older release."""
import struct
import sys

source, target, version = sys.argv[1:4]
numbers = [int(n) for n in version.split(".")]
data = bytearray(open(source, "rb").read())
at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
if at < 0 or data.find(struct.pack("<I", 0xFEEF04BD), at + 1) >= 0:
    sys.exit(f"set_version.py: {source} has not exactly one version resource")
high, low = numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]
struct.pack_into("<IIII", data, at + 8, high, low, high, low)
open(target, "wb").write(data)
