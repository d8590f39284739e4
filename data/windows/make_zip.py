#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the portable zip: the files given, in the order given, at the top of the archive.

Every entry has the one time stamp given and a mode of its own kind, not the file's, so that
two builds of one commit give the same bytes whatever the time, the time zone or the umask.

Usage: make_zip.py OUTPUT SECONDS_SINCE_1970 FILE...
"""

import os
import sys
import time
import zipfile

# Zip's dates begin in 1980.
EARLIEST = 315532800


def main():
    output, seconds, *files = sys.argv[1:]
    stamp = time.gmtime(max(int(seconds), EARLIEST))[:6]
    part = output + ".part"
    with zipfile.ZipFile(part, "w") as archive:
        for path in files:
            entry = zipfile.ZipInfo(os.path.basename(path), stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            # Unix attributes, so that unzip gives the program alone the execute bit.
            entry.create_system = 3
            mode = 0o755 if path.endswith(".exe") else 0o644
            entry.external_attr = (0o100000 | mode) << 16
            with open(path, "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)
    os.replace(part, output)


if __name__ == "__main__":
    main()
