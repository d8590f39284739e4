# SPDX-License-Identifier: GPL-3.0-or-later
# FORMULON_HARDEN turns on the build flags Debian's dpkg-buildflags gives a package. They are a
# strong stack protector, _FORTIFY_SOURCE=2, a position-independent executable and read-only
# relocations bound at start. On Windows they are the stack protector, _FORTIFY_SOURCE=2 and
# the PE image's ASLR and DEP. FORMULON_HARDEN is on by default because the .deb is made from
# the ordinary build folder, so the program the tests run is the one that ships. The cost is a
# few instructions per call.
option(FORMULON_HARDEN "Build with the distribution's hardening flags" ON)
if(NOT FORMULON_HARDEN)
    return()
endif()

add_compile_options(-fstack-protector-strong)
if(WIN32)
    # A PE image has no PIE or RELRO. With its relocations it is loaded at a random base
    # (--dynamicbase), anywhere in 64 bits (--high-entropy-va), with its data not executable
    # (--nxcompat). MinGW's libssp, the stack protector's runtime, is linked only when the flag
    # is given at link time too.
    add_link_options(-fstack-protector-strong
                     LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
else()
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# glibc's checked functions (_FORTIFY_SOURCE) need the optimiser (it warns without it), and
# the sanitizers intercept the same functions. So neither a Debug nor a sanitizer build gets
# them. -U_FORTIFY_SOURCE comes first, because some compilers (Ubuntu's) define it already, and
# a second -D would be a warning.
if(NOT FORMULON_SANITIZE)
    add_compile_options(
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
