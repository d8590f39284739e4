# SPDX-License-Identifier: GPL-3.0-or-later
# The changelog's newest entry names the release: its version, its date and what changed.
# project(VERSION) must be the upstream part of its version (1.0.0 of 1.0.0-1), so that a
# release is never made with one of them left behind. An entry that a build adds for itself
# ("binary-only=yes", as sbuild's --append-to-version writes it) names no release and is
# passed over. Gives FORMULON_RELEASE_EPOCH (its time, in seconds since 1970),
# FORMULON_RELEASE_DATE (YYYY-MM-DD) and FORMULON_RELEASE_NOTES_XML, the entry's items as an
# AppStream list.
set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(READ ${changelog} text)
while(text MATCHES "^formulon \\([^)]+\\) [^\n]*binary-only=yes[^\n]*\n")
    string(FIND "${text}" "\nformulon (" next)
    if(next EQUAL -1)
        message(FATAL_ERROR "${changelog}: no entry but those of builds")
    endif()
    math(EXPR next "${next} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)
endwhile()

# The newest entry runs from its first line to the first trailer line (" -- NAME  DATE").
if(NOT text MATCHES "^formulon \\(([^)]+)\\) ")
    message(FATAL_ERROR "${changelog}: the first line is not an entry of formulon")
endif()
set(FORMULON_DEBIAN_VERSION ${CMAKE_MATCH_1})
string(REGEX REPLACE "^[0-9]+:|-[^-]*$" "" changelog_version "${FORMULON_DEBIAN_VERSION}")
if(NOT changelog_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "project(VERSION ${PROJECT_VERSION}) in CMakeLists.txt and the newest "
                        "entry of debian/changelog (${FORMULON_DEBIAN_VERSION}) differ")
endif()

# Each item ("  * ..." and its indented continuation lines) becomes one <li>. A semicolon
# would split a CMake list and a bracket would join its elements: while the text is split into
# lines they stand in as control characters, which a changelog never holds.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open_bracket}" text "${text}")
string(REPLACE "]" "${close_bracket}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
# The matched text, CMAKE_MATCH_1, as XML text.
macro(formulon_xml_text)
    string(REPLACE "&" "&amp;" CMAKE_MATCH_1 "${CMAKE_MATCH_1}")
    string(REPLACE "<" "&lt;" CMAKE_MATCH_1 "${CMAKE_MATCH_1}")
    string(REPLACE ">" "&gt;" CMAKE_MATCH_1 "${CMAKE_MATCH_1}")
endmacro()
set(FORMULON_RELEASE_NOTES_XML "<ul>")
set(open_item FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^ -- .*>  (.+)$")
        set(trailer_date "${CMAKE_MATCH_1}")
        break()
    elseif(line MATCHES "^  \\* (.*)$")
        formulon_xml_text()
        if(open_item)
            string(APPEND FORMULON_RELEASE_NOTES_XML "</li>")
        endif()
        string(APPEND FORMULON_RELEASE_NOTES_XML "\n          <li>${CMAKE_MATCH_1}")
        set(open_item TRUE)
    elseif(open_item AND line MATCHES "^    (.*)$")
        formulon_xml_text()
        string(APPEND FORMULON_RELEASE_NOTES_XML " ${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT DEFINED trailer_date OR NOT open_item)
    message(FATAL_ERROR "${changelog}: the newest entry has no items or no trailer line")
endif()
string(APPEND FORMULON_RELEASE_NOTES_XML "</li>\n        </ul>")
string(REPLACE "${semicolon}" ";" FORMULON_RELEASE_NOTES_XML "${FORMULON_RELEASE_NOTES_XML}")
string(REPLACE "${open_bracket}" "[" FORMULON_RELEASE_NOTES_XML "${FORMULON_RELEASE_NOTES_XML}")
string(REPLACE "${close_bracket}" "]" FORMULON_RELEASE_NOTES_XML "${FORMULON_RELEASE_NOTES_XML}")

execute_process(COMMAND date -u -d "${trailer_date}" +%s
                OUTPUT_VARIABLE FORMULON_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -d @${FORMULON_RELEASE_EPOCH} +%Y-%m-%d
                OUTPUT_VARIABLE FORMULON_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
