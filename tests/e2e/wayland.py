#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""wayland.py tests formulon in a Wayland session, on weston's headless compositor and Qt's
wayland platform. There is no X input to send, so the program is driven over AT-SPI alone, by
the buttons' actions and the fields' editable text. wayland.py uses the harness of e2e.py.

Usage: wayland.py PATH/TO/formulon [unittest options]
"""
import os
import re
import subprocess
import sys
import unittest

import e2e
from e2e import ATSPI_ERRORS, wait_for, WAIT

APP_ID = e2e.entry_id()
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                            "sanitizer", "wayland-leaks.supp")


def sanitizer_runtime(program):
    """The AddressSanitizer runtime the program loads, as a list of its path. The list is empty
    when the runtime is linked in (clang's default)."""
    needed = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=WAIT,
                            check=True).stdout
    found = re.search(r"=> (/\S*lib(?:asan|clang_rt\.asan-[^/\s]*)\.so[^/\s]*) ", needed)
    return [found.group(1)] if found else []


def leak_check_env(env):
    """What the program's environment adds for LeakSanitizer in a sanitizer build. Without it
    LeakSanitizer would end the program with its status for what libwayland-client still holds
    at exit, which is not the program's."""
    added = {"LSAN_OPTIONS": ":".join(filter(None, [
        env.get("LSAN_OPTIONS"), "suppressions=" + SUPPRESSIONS]))}
    # The suppressions name libraries, and LeakSanitizer can name only the libraries still
    # loaded when it looks. Qt's teardown has Mesa unload its DRI driver before that. The build
    # gives a library that keeps them loaded (keep_loaded.cpp, in FORMULON_KEEP_LOADED). The
    # sanitizer runtime has to come first in LD_PRELOAD, as it must be the first library
    # loaded.
    keep_loaded = env.get("FORMULON_KEEP_LOADED")
    if keep_loaded:
        added["LD_PRELOAD"] = ":".join(filter(None, [
            *sanitizer_runtime(e2e.PROGRAM), keep_loaded, env.get("LD_PRELOAD")]))
    return added


def qt_version(libraries):
    """The version of the Qt the program runs with, from the file name of its QtCore."""
    for path in libraries:
        found = re.fullmatch(r"libQt6Core\.so\.(\d+)\.(\d+)\.\d+", os.path.basename(path))
        if found:
            return tuple(int(part) for part in found.groups())
    raise AssertionError("no libQt6Core.so.6.x.y among the mapped files")


def graphics_drivers(libraries):
    """The mapped libraries that bring up a GL driver. They are glvnd's EGL and GLX vendor
    libraries (libEGL_mesa.so.0, libGLX_mesa.so.0, ...), Mesa's DRI drivers and the gallium
    library newer Mesa puts them in, and its GBM backends."""
    return sorted(path for path in libraries if re.match(
        r"lib(EGL|GLX)_|libgallium|.*_dri\.so|dri_gbm\.so", os.path.basename(path))
        or "/dri/" in path)


class OnWayland(e2e.Harness):
    """The cases on weston, read over AT-SPI as e2e.py's are. The program gets no DISPLAY, so
    it cannot fall back to X. There is no X input either, so it is driven over AT-SPI alone."""

    session_options = {"wayland": True}
    program_class = e2e.Formulon

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.leak_check = leak_check_env(cls.session.env)

    def start(self, **env):
        return super().start(**dict(self.leak_check, **env))

    def test_starts_as_the_menu_entry_in_its_starting_state(self):
        program = self.start(WAYLAND_DEBUG="client")
        # Once a buffer is attached the window, its decoration included, has been drawn.
        wait_for("the window's first frame", lambda: re.search(
            r"wl_surface[@#]\d+\.attach\(wl_buffer", program.stderr()))
        libraries = program.mapped_files()
        names = {os.path.basename(path) for path in libraries}
        # Qt's Wayland platform plugin: libqwayland-generic.so up to Qt 6.10, libqwayland.so
        # from 6.11, which folded the generic and EGL plugins into one.
        self.assertTrue(names & {"libqwayland-generic.so", "libqwayland.so"},
                        f"no Wayland platform plugin mapped: {sorted(names)}")
        self.assertNotIn("libqxcb.so", names)
        # Qt 6.8 draws the title bar without asking for a GL display. A GL driver mapped there
        # would be megabytes for a window that never draws with GL. Qt 6.4 brings up EGL to
        # decide on the decoration, so there the driver is expected.
        if qt_version(libraries) >= (6, 8):
            self.assertEqual(graphics_drivers(libraries), [])
        self.expect_formula(program, "x", "y")
        self.expect_result(program, False, "")
        self.expect_empty_inputs(program)
        # The compositor ties the window to the menu entry by its app id.
        wait_for("the window's app id", lambda: re.search(
            r'xdg_toplevel[@#]\d+\.set_app_id\("' + re.escape(APP_ID) + r'"\)', program.stderr()))

    def test_title_bar_is_qt_plain_one_unless_named(self):
        # width and height are Form1's client area, as the window tests' layout table has it.
        width, height = 166, 168
        cases = [  # XDG_CURRENT_DESKTOP, QT_WAYLAND_DECORATION, the plugin that draws it
            (None, None, "libbradient.so"),
            ("GNOME", None, "libbradient.so"),
            ("GNOME", "adwaita", "libadwaita.so"),
        ]
        for desktop, named, plugin in cases:
            with self.subTest(desktop=desktop, named=named):
                env = {"WAYLAND_DEBUG": "client"}
                if desktop:
                    env["XDG_CURRENT_DESKTOP"] = desktop
                if named:
                    env["QT_WAYLAND_DECORATION"] = named
                with self.start(**env) as program:
                    frame = wait_for("the window's first frame", lambda: re.search(
                        r"wl_surface[@#]\d+\.attach\(wl_buffer", program.stderr()))
                    self.assertTrue(frame)
                    plugins = [path for path in program.mapped_files()
                               if "/wayland-decoration-client/" in path]
                    self.assertEqual(len(plugins), 1, plugins)
                    # Qt before 6.7 has no adwaita decoration and falls back to its plain one.
                    folder = os.path.dirname(plugins[0])
                    if not os.path.exists(os.path.join(folder, plugin)):
                        plugin = "libbradient.so"
                    self.assertEqual(os.path.basename(plugins[0]), plugin)
                    # The buffers hold the window and the title bar drawn around it.
                    sizes = [(int(w), int(h)) for w, h in re.findall(
                        r"create_buffer\(new id wl_buffer[@#]\d+, \d+, (\d+), (\d+),",
                        program.stderr())]
                    self.assertTrue(any(w > width and h >= height + 20 for w, h in sizes),
                                    sizes)

    def test_calculation_then_exit_ends_with_status_0(self):
        program = self.start()
        program.calculate("3", "1")
        self.expect_calculated(program, "3", "1", "14")
        program.calculate("12abc", " -4")
        self.expect_calculated(program, "12", "-4", "320")
        self.assertIsNone(program.process.poll())
        program.click(program.button("ВЫХОД"))
        # A sanitizer's report is what tells why the status is not 0.
        self.assertEqual(program.exit_status(), 0, program.stderr())

    def test_overflow_is_reported_then_ends_with_status_1(self):
        program = self.start()
        program.calculate("200", "100")
        alert = wait_for("the error message", program.message, expected=ATSPI_ERRORS)
        labels = program.message_texts(alert)
        self.assertIn("Ошибка выполнения: Переполнение.", labels)
        self.expect_result(program, True, "")
        self.assertIsNone(program.process.poll())
        program.click(wait_for("the message's button", lambda: program.message_button(alert),
                               expected=ATSPI_ERRORS))
        self.assertEqual(program.exit_status(), 1, program.stderr())


if __name__ == "__main__":
    e2e.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
