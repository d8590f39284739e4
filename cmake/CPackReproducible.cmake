# SPDX-License-Identifier: GPL-3.0-or-later
# cpack runs this before it makes the .deb and again after (CPACK_PRE_BUILD_SCRIPTS and
# CPACK_POST_BUILD_SCRIPTS in Packaging.cmake), so that the package is the same whatever the
# time of the build and the packager's umask.

if(NOT DEFINED CPACK_PACKAGE_FILES)
    # Before, with the files staged. cpack dates every file, archive member and gzip header
    # at SOURCE_DATE_EPOCH when that is set, and at the time of the build when not.
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${CPACK_FORMULON_SOURCE_DATE_EPOCH}")
    endif()
    # The umask takes bits off the directories that the install makes, whatever permissions
    # they are asked for.
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    set(directories)
    foreach(entry IN LISTS entries)
        if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
            list(APPEND directories "${entry}")
        endif()
    endforeach()
    if(directories)
        file(CHMOD ${directories} DIRECTORY_PERMISSIONS
             ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endif()
    return()
endif()

# After: cpack gives the three members of the .deb's ar archive the modes of the files it
# wrote them from, which the umask decides. Each gets 0644, as dpkg-deb gives them. A member's
# header is 60 characters, its mode the 8 at 40 and its size the 10 at 48; the data follows,
# padded to an even length.
set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-mode")
file(WRITE "${mode_file}" "100644  ")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    file(READ "${deb}" magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
        message(FATAL_ERROR "${deb} is not an ar archive")
    endif()
    file(SIZE "${deb}" end)
    set(header 8)
    while(header LESS end)
        file(READ "${deb}" fields OFFSET ${header} LIMIT 60)
        string(SUBSTRING "${fields}" 48 10 size)
        string(STRIP "${size}" size)
        math(EXPR mode "${header} + 40")
        execute_process(COMMAND dd "of=${deb}" bs=1 seek=${mode} conv=notrunc status=none
                        INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
        math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
    endwhile()
endforeach()
