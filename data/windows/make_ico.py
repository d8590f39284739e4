#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a Windows icon that holds each PNG given as one of its sizes, drawn as it is.

Usage: make_ico.py ICO PNG...
"""
import sys

from PIL import Image


def main(ico, pngs):
    images = sorted((Image.open(png).convert("RGBA") for png in pngs),
                    key=lambda image: image.width, reverse=True)
    # Pillow draws each size it is asked for from the image of that size among those it is
    # given, and resizes the largest only for a size none has.
    images[0].save(ico, format="ICO", sizes=[image.size for image in images],
                   append_images=images[1:])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    main(sys.argv[1], sys.argv[2:])
