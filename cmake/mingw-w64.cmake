# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
# The posix thread model is the one whose libstdc++ has std::thread and std::mutex, which Qt
# needs; Debian's win32 model lacks them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FORMULON_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FORMULON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FORMULON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FORMULON_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot (and the prefixes Qt's toolchain file
# adds), programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${FORMULON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW's own runtime (libgcc, libstdc++, winpthread) is linked in, so that an .exe needs no
# DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
