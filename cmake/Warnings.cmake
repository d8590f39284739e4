# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings.cmake holds the project's warning set, for the program and the fuzz target alike.
# Warnings become errors only where CMAKE_COMPILE_WARNING_AS_ERROR is on (the presets our
# developers and CI use), so a packager's build with another compiler or optimisation level
# never fails on one.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion)
