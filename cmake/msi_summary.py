#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""msi_summary.py MSI TITLE PACKAGE EPOCH: sets the installer's summary information, which wixl
writes with a fixed title, a random package code and the time it ran: the title (what Explorer
shows for the file) becomes TITLE, the package code PACKAGE ({...}), and the creation and
last-saved times EPOCH (seconds since 1970), so that the same sources give the same file. An .msi is a compound file; this reads every stream of it, replaces
the summary stream and writes the file anew in one fixed layout."""
import struct
import sys

FREE, END_OF_CHAIN, FAT_SECTOR = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
SECTOR = 512
MINI = 64
CUTOFF = 4096
SUMMARY = "\x05SummaryInformation"
# Property ids of the summary information set, and the types they are stored with.
TITLE, PACKAGE, CREATED, SAVED = 2, 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


def fail(what):
    sys.exit(f"msi_summary.py: {sys.argv[1]}: {what}")


def chain(table, start, limit):
    """The sectors of a chain, in order."""
    out = []
    while start != END_OF_CHAIN:
        if start >= len(table) or len(out) > limit:
            fail("a broken sector chain")
        out.append(start)
        start = table[start]
    return out


def read(data):
    """The directory entries (128 bytes each, as stored) and every stream's bytes by entry."""
    if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
        fail("not a compound file")
    (shift,) = struct.unpack_from("<H", data, 30)
    if shift != 9:
        fail("sectors of other than 512 bytes")
    fat_count, dir_start = struct.unpack_from("<II", data, 44)
    minifat_start, minifat_count, difat_start, difat_count = struct.unpack_from("<IIII", data, 60)
    difat = list(struct.unpack_from("<109I", data, 76))[:fat_count]
    while difat_count:
        at = SECTOR * (difat_start + 1)
        difat += struct.unpack_from("<127I", data, at)
        (difat_start,) = struct.unpack_from("<I", data, at + 508)
        difat_count -= 1
    difat = difat[:fat_count]
    sectors = (len(data) - SECTOR) // SECTOR

    def sector(n):
        return data[SECTOR * (n + 1):SECTOR * (n + 2)]

    fat = []
    for n in difat:
        fat += struct.unpack("<128I", sector(n))

    def stream(start):
        return b"".join(sector(n) for n in chain(fat, start, sectors))

    directory = stream(dir_start)
    entries = [bytearray(directory[i:i + 128]) for i in range(0, len(directory), 128)]
    minifat = list(struct.unpack(f"<{len(stream(minifat_start)) // 4}I",
                                 stream(minifat_start))) if minifat_count else []
    root = entries[0]
    ministream = stream(struct.unpack_from("<I", root, 116)[0])
    contents = {}
    for i, entry in enumerate(entries):
        kind = entry[66]
        start, size = struct.unpack_from("<IQ", entry, 116)
        if kind != 2:  # only streams hold data; the root's is the mini stream itself
            continue
        if size < CUTOFF:
            body = b"".join(ministream[MINI * n:MINI * (n + 1)]
                            for n in chain(minifat, start, len(ministream) // MINI))
        else:
            body = stream(start)
        if len(body) < size:
            fail("a stream shorter than its entry says")
        contents[i] = body[:size]
    return entries, contents


def name(entry):
    (length,) = struct.unpack_from("<H", entry, 64)
    return entry[:max(length - 2, 0)].decode("utf-16-le")


def lpstr(text):
    data = text.encode("cp1252") + b"\0"
    return struct.pack("<II", VT_LPSTR, len(data)) + data + b"\0" * (-len(data) % 4)


def summary(body, title, package, epoch):
    """The summary property set with the title, the package code and the times replaced."""
    (sections,) = struct.unpack_from("<I", body, 24)
    if sections != 1:
        fail("a summary with more than one section")
    (offset,) = struct.unpack_from("<I", body, 44)
    size, count = struct.unpack_from("<II", body, offset)
    ids = [struct.unpack_from("<II", body, offset + 8 + 8 * i) for i in range(count)]
    ends = sorted(at for _, at in ids) + [size]
    values = {}
    for pid, at in ids:
        values[pid] = body[offset + at:offset + ends[ends.index(at) + 1]]
    values[TITLE] = lpstr(title)
    values[PACKAGE] = lpstr(package)
    filetime = (epoch + 11644473600) * 10000000  # 100 ns steps since 1601
    for pid in (CREATED, SAVED):
        values[pid] = struct.pack("<IQ", VT_FILETIME, filetime)
    table, data = b"", b""
    start = 8 + 8 * len(values)
    for pid in sorted(values):
        table += struct.pack("<II", pid, start + len(data))
        data += values[pid]
    section = struct.pack("<II", start + len(data), len(values)) + table + data
    return body[:offset] + section


def write(entries, contents):
    """The compound file: header, big streams, mini stream, mini table, directory, table."""
    sectors = []  # 512-byte sectors after the header
    fat = []

    def put(body, marker=None):
        if not body:
            return END_OF_CHAIN
        first = len(sectors)
        count = (len(body) + SECTOR - 1) // SECTOR
        body = body + b"\0" * (count * SECTOR - len(body))
        for i in range(count):
            sectors.append(body[SECTOR * i:SECTOR * (i + 1)])
            fat.append(marker if marker is not None else
                       (first + i + 1 if i + 1 < count else END_OF_CHAIN))
        return first

    entries = [bytearray(e) for e in entries]
    ministream, minifat = b"", []
    for i in sorted(contents):
        body = contents[i]
        if len(body) >= CUTOFF:
            start = put(body)
        elif body:
            start = len(ministream) // MINI
            count = (len(body) + MINI - 1) // MINI
            ministream += body + b"\0" * (count * MINI - len(body))
            minifat += [start + n + 1 for n in range(count - 1)] + [END_OF_CHAIN]
        else:
            start = END_OF_CHAIN
        struct.pack_into("<IQ", entries[i], 116, start, len(body))
    struct.pack_into("<IQ", entries[0], 116, put(ministream), len(ministream))
    minifat_start = put(struct.pack(f"<{len(minifat)}I", *minifat)) if minifat else END_OF_CHAIN
    minifat_count = (4 * len(minifat) + SECTOR - 1) // SECTOR
    dir_start = put(b"".join(entries))
    # The table's own sectors: enough for every sector, themselves included.
    fat_count = 0
    while 128 * fat_count < len(sectors) + fat_count:
        fat_count += 1
    if fat_count > 109:
        fail("too big for a table without an extension")
    fat_first = len(sectors)
    for _ in range(fat_count):
        sectors.append(b"")
        fat.append(FAT_SECTOR)
    fat += [FREE] * (128 * fat_count - len(fat))
    for n in range(fat_count):
        sectors[fat_first + n] = struct.pack("<128I", *fat[128 * n:128 * (n + 1)])
    difat = [fat_first + n for n in range(fat_count)] + [FREE] * (109 - fat_count)
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, fat_count, dir_start, 0, CUTOFF, minifat_start,
                          minifat_count, END_OF_CHAIN, 0) +
              struct.pack("<109I", *difat))
    return header + b"".join(sectors)


def main():
    msi, title, package, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(msi, "rb") as f:
        entries, contents = read(f.read())
    found = [i for i in contents if name(entries[i]) == SUMMARY]
    if len(found) != 1:
        fail("no summary information")
    contents[found[0]] = summary(contents[found[0]], title, package, epoch)
    # Every entry's own times go too: the file says nothing of when it was made.
    for entry in entries:
        entry[100:116] = b"\0" * 16
    with open(msi, "wb") as f:
        f.write(write(entries, contents))


main()
