#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the hand-drawn small icons from their character grids.

Usage: make_png.py GRID.txt OUT.png

A grid file holds a palette, one "C #rrggbb" or "C #rrggbbaa" line per character, then a blank
line, then the picture: one text line per pixel row, one character per pixel. "." is always
transparent. Only the standard library is used, so the PNGs can be remade anywhere.
"""
import struct
import sys
import zlib


def read_grid(path):
    with open(path, encoding="utf-8") as f:
        head, _, body = f.read().partition("\n\n")
    palette = {".": (0, 0, 0, 0)}
    for line in head.splitlines():
        if not line.strip() or line.startswith("#!"):
            continue
        char, colour = line.split()
        digits = colour.lstrip("#")
        if len(digits) == 6:
            digits += "ff"
        palette[char] = tuple(int(digits[i : i + 2], 16) for i in range(0, 8, 2))
    rows = [line for line in body.splitlines() if line]
    width = len(rows[0])
    for number, row in enumerate(rows):
        if len(row) != width:
            raise SystemExit(f"{path}: row {number} is {len(row)} pixels wide, not {width}")
        for char in row:
            if char not in palette:
                raise SystemExit(f"{path}: row {number}: {char!r} is not in the palette")
    return [[palette[char] for char in row] for row in rows]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(pixels, path):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in pixels)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    write_png(read_grid(sys.argv[1]), sys.argv[2])
