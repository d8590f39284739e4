#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the hand-drawn small icons from their character grids.

Usage: make_png.py GRID.txt OUT.png

A grid file holds a palette, one "C #rrggbb" or "C #rrggbbaa" line per character, then a blank
line, then the picture: one text line per pixel row, one character per pixel. "." is always
transparent. The PNG is written by Pillow (Debian's python3-pil), as RGBA with 8 bits a channel.
"""
import sys

from PIL import Image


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


def write_png(pixels, path):
    image = Image.new("RGBA", (len(pixels[0]), len(pixels)))
    image.putdata([pixel for row in pixels for pixel in row])
    image.save(path, optimize=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    write_png(read_grid(sys.argv[1]), sys.argv[2])
