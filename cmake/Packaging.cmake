# SPDX-License-Identifier: GPL-3.0-or-later
# Packaging.cmake says what an install holds besides the program: `cmake --install`, the
# Debian package built from debian/ and cpack's .deb of a build folder hold the same files.

# formulon_install_gzipped() installs the changelog and the manual pages gzipped. gzip -n
# leaves the name and time stamp out of the header, so that two builds give the same bytes, as
# Debian's own tools do.
find_program(FORMULON_GZIP gzip REQUIRED)
set(formulon_gzipped)
function(formulon_install_gzipped source staged destination)
    set(plain ${PROJECT_BINARY_DIR}/gzipped/${staged})
    get_filename_component(folder ${plain} DIRECTORY)
    add_custom_command(
        OUTPUT ${plain}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
        COMMAND ${FORMULON_GZIP} -9nf ${plain}
        DEPENDS ${source}
        VERBATIM)
    install(FILES ${plain}.gz DESTINATION ${destination})
    set(formulon_gzipped ${formulon_gzipped} ${plain}.gz PARENT_SCOPE)
endfunction()

# The manual pages print the version and the date of the changelog's newest entry.
configure_file(man/formulon.1.in ${PROJECT_BINARY_DIR}/man/formulon.1 @ONLY)
configure_file(man/ru/formulon.1.in ${PROJECT_BINARY_DIR}/man/ru/formulon.1 @ONLY)
formulon_install_gzipped(${PROJECT_SOURCE_DIR}/debian/changelog doc/changelog
                         ${CMAKE_INSTALL_DOCDIR})
formulon_install_gzipped(${PROJECT_BINARY_DIR}/man/formulon.1 man/man1/formulon.1
                         ${CMAKE_INSTALL_MANDIR}/man1)
formulon_install_gzipped(${PROJECT_BINARY_DIR}/man/ru/formulon.1 man/ru/man1/formulon.1
                         ${CMAKE_INSTALL_MANDIR}/ru/man1)
add_custom_target(formulon_gzipped ALL DEPENDS ${formulon_gzipped})
install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (`cmake --install --strip`, and cpack with CPACK_STRIP_FILES) also drops
# the compiler's version notes, as Debian's dh_strip does. strip alone keeps them. This
# install(CODE) runs after app/'s install rule, because install rules run in the order they are
# declared.
install(CODE "
if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/formulon\"
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
")

# cpack -G DEB in a build folder makes a .deb of that build, for a user who wants one: a
# convenience. The release's packages are built from the source package by dpkg-buildpackage
# (debian/). This one takes its fields from debian/control, and its dependencies on shared
# libraries from dpkg-shlibdeps, as dh does.
file(READ ${PROJECT_SOURCE_DIR}/debian/control control)
string(REGEX REPLACE ".*\nPackage: formulon\n" "" binary "${control}")
# formulon_control_field(NAME FIELD): the value of FIELD in formulon's stanza, lines joined.
function(formulon_control_field name field)
    string(REGEX MATCH "(^|\n)${field}: ([^\n]*(\n [^\n]*)*)" _ "${binary}")
    string(REGEX REPLACE "\n *" " " value "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "\\$\\{[^}]*\\},? *" "" value "${value}")
    string(REGEX REPLACE "[, ]+$" "" value "${value}")
    set(${name} "${value}" PARENT_SCOPE)
endfunction()
string(REGEX MATCH "\nDescription: ([^\n]*)\n(.*)$" _ "${binary}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) \\.?" "\\1" CPACK_PACKAGE_DESCRIPTION "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n$" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
formulon_control_field(CPACK_DEBIAN_PACKAGE_DEPENDS Depends)
formulon_control_field(CPACK_DEBIAN_PACKAGE_RECOMMENDS Recommends)
string(REGEX MATCH "\nSection: ([^\n]*)" _ "${control}")
set(CPACK_DEBIAN_PACKAGE_SECTION "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nHomepage: ([^\n]*)" _ "${control}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nMaintainer: ([^\n]*)" _ "${control}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CMAKE_MATCH_1}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME formulon)
set(CPACK_PACKAGE_VENDOR "${FORMULON_VENDOR}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The upstream version alone: the package's changelog is the project's, not a Debian one.
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
