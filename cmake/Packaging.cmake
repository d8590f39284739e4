# SPDX-License-Identifier: GPL-3.0-or-later
# Packaging.cmake says what a package holds besides the program, and makes the .deb itself.
# cpack -G DEB in the build folder makes formulon_VERSION_ARCH.deb. The same files go into a
# plain `cmake --install`.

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
formulon_install_gzipped(${PROJECT_SOURCE_DIR}/data/package/changelog doc/changelog
                         ${CMAKE_INSTALL_DOCDIR})
formulon_install_gzipped(${PROJECT_BINARY_DIR}/man/formulon.1 man/man1/formulon.1
                         ${CMAKE_INSTALL_MANDIR}/man1)
formulon_install_gzipped(${PROJECT_BINARY_DIR}/man/ru/formulon.1 man/ru/man1/formulon.1
                         ${CMAKE_INSTALL_MANDIR}/ru/man1)
add_custom_target(formulon_gzipped ALL DEPENDS ${formulon_gzipped})
install(FILES data/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

# The package's dependencies are the shared libraries the program links (dpkg-shlibdeps) and
# the fonts and translations it uses.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME formulon)
set(CPACK_PACKAGE_VENDOR "${FORMULON_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator for S=(2*x+y)*(x-y) in 16-bit integers")
# CPACK_PACKAGE_DESCRIPTION is kept as it appears in the package. Each line is indented by one
# more space there, and no line may pass 80 columns. The reading rules are in the README and
# the manual page. The description points to the manual page instead of repeating them.
set(CPACK_PACKAGE_DESCRIPTION [=[
Формулон №1 is a small desktop calculator with a Russian interface. Its one
window shows the formula S=(2*x+y)*(x-y); type x and y into the two fields,
press «Подсчитать», and it writes both values into the formula and shows S.

It computes in 16-bit signed integers and checks every step. An overflow is
reported in a message box, and the program ends. The manual page formulon(1)
says how a field's text is read.]=])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FORMULON_VENDOR} <dev@formulon.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://formulon.org/")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n")
# CPACK_DEBIAN_PACKAGE_RECOMMENDS names what a Wayland session needs to run the program as a
# native Wayland client.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# A release builds one package for each Debian release, each against that release's Qt.
# FORMULON_PACKAGE_SUFFIX (~deb12, ~deb13) tells them apart, and sorts so that upgrading
# Debian upgrades the package too.
set(FORMULON_PACKAGE_SUFFIX "" CACHE STRING "Appended to the .deb's version, e.g. ~deb13")
if(NOT FORMULON_PACKAGE_SUFFIX MATCHES "^([~+][a-z0-9.+~]*)?$")
    message(FATAL_ERROR "FORMULON_PACKAGE_SUFFIX must begin with ~ or + and hold only a-z, "
                        "0-9 and . + ~: ${FORMULON_PACKAGE_SUFFIX}")
endif()
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}${FORMULON_PACKAGE_SUFFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS makes the directories as Debian wants them,
# whatever the packager's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# gzip, named in case cpack's default changes: xz's output would depend on the threads used.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# CPackReproducible.cmake keeps the time of the build and the umask out of the package.
set(CPACK_FORMULON_SOURCE_DATE_EPOCH ${FORMULON_SOURCE_DATE_EPOCH})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackReproducible.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackReproducible.cmake)
include(CPack)
