# SPDX-License-Identifier: GPL-3.0-or-later
# Reproducible.cmake keeps the time and place of a build out of what it makes, so that two
# builds of one commit give the same bytes (docs/windows.md#reproducible-builds).

# FORMULON_SOURCE_DATE_EPOCH is the one time stamp of a build: the .deb's files and the
# Windows zip's carry it, and so does formulon.exe's PE header. It is SOURCE_DATE_EPOCH when
# set, as scripts/windows.sh sets it from the commit. Without it, as in a source tarball, it
# is the time of the newest entry in debian/changelog (cmake/Version.cmake).
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(FORMULON_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    set(FORMULON_SOURCE_DATE_EPOCH ${FORMULON_RELEASE_EPOCH})
endif()

# rcc stores each file's modification time in format version 2 and later. Version 1 is the
# same format without it, and every Qt 6 reads it.
set(FORMULON_RCC_OPTIONS --format-version 1)

if(WIN32)
    # The linker leaves the PE header's and the export table's time stamps 0, so the header's
    # checksum is the same from build to build too. strip sets the header's again
    # (data/windows/CMakeLists.txt).
    add_link_options(LINKER:--no-insert-timestamp)
endif()
