#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""formulon in a Wayland session: weston's headless compositor, Qt's wayland platform. There
is no X input to send, so the program is driven over AT-SPI alone: the buttons' actions and
the fields' editable text. Uses the harness of e2e.py.

Usage: wayland.py PATH/TO/formulon [unittest options]
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import e2e
from e2e import wait_for, WAIT

APP_ID = e2e.entry_id()


def headless_backend():
    """weston 10 (Debian 12) names its backends by module file; newer ones also by short
    name, and list only those in their help."""
    usage = subprocess.run(["weston", "--help"], capture_output=True, text=True, timeout=WAIT)
    return "headless-backend.so" if "headless-backend.so" in usage.stdout + usage.stderr \
        else "headless"


def sanitizer_runtime(program):
    """The AddressSanitizer runtime the program loads, as a list of its path; empty when the
    runtime is linked in (clang's default)."""
    needed = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=WAIT,
                            check=True).stdout
    return re.findall(r"=> (/\S*lib(?:asan|clang_rt\.asan-[^/\s]*)\.so[^/\s]*) ", needed)[:1]


def mapped_libraries(process):
    with open(f"/proc/{process.pid}/maps", encoding="utf-8") as maps:
        return {line.split()[-1] for line in maps if "/" in line}


def qt_version(libraries):
    """The version of the Qt the program runs with, from the file name of its QtCore."""
    for path in libraries:
        found = re.fullmatch(r"libQt6Core\.so\.(\d+)\.(\d+)\.\d+", os.path.basename(path))
        if found:
            return tuple(int(part) for part in found.groups())
    raise AssertionError("no libQt6Core.so.6.x.y among the mapped files")


def graphics_drivers(libraries):
    """The mapped libraries that bring up a GL driver: glvnd's EGL and GLX vendor libraries
    (libEGL_mesa.so.0, libGLX_mesa.so.0, ...), Mesa's DRI drivers and the gallium library
    newer Mesa puts them in, and its GBM backends."""
    return sorted(path for path in libraries if re.match(
        r"lib(EGL|GLX)_|libgallium|.*_dri\.so|dri_gbm\.so", os.path.basename(path))
        or "/dri/" in path)


class WaylandDesktop(e2e.Desktop):
    """The D-Bus session with its accessibility bus, and weston on it. The program gets no
    DISPLAY, so it cannot fall back to X."""

    def __init__(self):
        super().__init__()
        self.env.pop("DISPLAY")
        socket = "wayland-formulon"
        self.log = tempfile.TemporaryFile()
        self.weston = subprocess.Popen(
            ["weston", "--backend=" + headless_backend(), "--socket=" + socket,
             "--idle-time=0", "--no-config"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], socket)
        wait_for("weston's socket", lambda: self.weston_log_if_ended() or os.path.exists(path))
        self.env.update(WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
        # A sanitizer build would end with LeakSanitizer's status for what libwayland-client
        # still holds at exit, which is not the program's.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland.supp")
        self.env["LSAN_OPTIONS"] = ":".join(filter(None, [
            self.env.get("LSAN_OPTIONS"), "suppressions=" + suppressions]))
        # The suppressions name libraries, and LeakSanitizer can name only the libraries still
        # loaded when it looks; Qt's teardown has Mesa unload its DRI driver before that. The
        # build gives a library that keeps them loaded (keep_loaded.cpp); the sanitizer runtime
        # has to come first in the preload list, as it must be the first library loaded.
        keep_loaded = self.env.pop("FORMULON_KEEP_LOADED", None)
        if keep_loaded:
            self.env["LD_PRELOAD"] = ":".join(filter(None, [
                *sanitizer_runtime(e2e.PROGRAM), keep_loaded, self.env.get("LD_PRELOAD")]))

    def weston_log_if_ended(self):
        if self.weston.poll() is not None:
            self.log.seek(0)
            raise RuntimeError("weston ended:\n" + self.log.read().decode(errors="replace"))
        return False

    def close(self):
        self.weston.terminate()
        self.weston.wait(timeout=WAIT)
        self.log.close()
        super().close()


class WaylandFormulon(e2e.Formulon):
    """One run of the program as a Wayland client. Its standard error goes to a file, which
    can hold the client's side of the Wayland protocol."""

    def __init__(self, desktop, extra_env=None):
        self.desktop = desktop
        self.atspi = desktop.atspi
        self.errors = tempfile.TemporaryFile()
        env = dict(desktop.env, **(extra_env or {}))
        self.process = subprocess.Popen([e2e.PROGRAM], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        self.app = wait_for("the program on the accessibility bus", self._find_app)
        self.frame = wait_for("the accessible window", lambda: self._frame())

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def click(self, accessible):
        action = accessible.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)

    def type_into(self, prompt, text):
        field = self.by_name(self.atspi.ROLE_TEXT, prompt)
        field.queryEditableText().setTextContents(text)
        wait_for(f"{text!r} in {prompt}", lambda: self.text(field) == text)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=WAIT)
        self.errors.close()


class OnWayland(unittest.TestCase):
    desktop = None
    # The checks of e2e.py's cases, read over AT-SPI the same way.
    expect_formula = e2e.EndToEnd.expect_formula
    expect_result = e2e.EndToEnd.expect_result
    expect_calculated = e2e.EndToEnd.expect_calculated

    @classmethod
    def setUpClass(cls):
        cls.desktop = WaylandDesktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def start(self, **env):
        program = WaylandFormulon(self.desktop, env)
        self.addCleanup(program.stop)
        return program

    def test_starts_as_the_menu_entry_in_its_starting_state(self):
        program = self.start(WAYLAND_DEBUG="client")
        # Once a buffer is attached the window, its decoration included, has been drawn.
        wait_for("the window's first frame", lambda: re.search(
            r"wl_surface[@#]\d+\.attach\(wl_buffer", program.stderr()))
        libraries = mapped_libraries(program.process)
        names = {os.path.basename(path) for path in libraries}
        self.assertIn("libqwayland-generic.so", names)
        self.assertNotIn("libqxcb.so", names)
        # Qt 6.8 draws the title bar without asking for a GL display; a GL driver mapped there
        # would be megabytes for a window that never draws with GL. Qt 6.4 brings up EGL to
        # decide on the decoration, so there the driver is expected.
        if qt_version(libraries) >= (6, 8):
            self.assertEqual(graphics_drivers(libraries), [])
        self.expect_formula(program, "x", "y")
        self.expect_result(program, False, "")
        self.assertEqual([program.text(f) for f in program.fields()[11:]],
                         ["Введите X", "", "Введите Y", ""])
        # The compositor ties the window to the menu entry by its app id.
        wait_for("the window's app id", lambda: re.search(
            r'xdg_toplevel[@#]\d+\.set_app_id\("' + re.escape(APP_ID) + r'"\)', program.stderr()))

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
        alert = wait_for("the error message", program.message)
        labels = program.message_texts(alert)
        self.assertIn("Ошибка выполнения: Переполнение.", labels)
        self.expect_result(program, True, "")
        self.assertIsNone(program.process.poll())
        program.click(wait_for("the message's button", lambda: program.message_button(alert)))
        self.assertEqual(program.exit_status(), 1, program.stderr())


if __name__ == "__main__":
    e2e.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
