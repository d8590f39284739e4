#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""e2e.py tests the real formulon as a user meets it. The program runs in its own process under
Xvfb, driven only by X input events (xdotool). It is read through the accessibility bus (AT-SPI)
as a screen reader reads it.

The other suites build on what is here. Formulon is the program's run, driven over AT-SPI, and
FormulonOnX is the run driven by X input. Harness is the test case every suite's cases derive
from.

Usage: e2e.py PATH/TO/formulon [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

from gi.repository import GLib

from session import Session, WAIT, wait_for

PROGRAM = None  # set from the command line
# ENTRY is the menu entry as the build writes it, which names the program's app id.
ENTRY = os.environ.get("FORMULON_DESKTOP_ENTRY", "")


def entry_id():
    return os.path.basename(ENTRY).removesuffix(".desktop")


def entry_key(key):
    with open(ENTRY, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def formula_row(x, y):
    """The formula row's text fields, left to right, as the window shows them for x and y."""
    return ["S=", "(2*", x, "+", y, ")*", "(", x, "-", y, ")"]


# FORMULA_FRAGMENTS counts the text fields above the inputs. They are the formula row, one
# field for each fragment.
FORMULA_FRAGMENTS = len(formula_row("x", "y"))
# EMPTY_INPUTS holds the two inputs below the formula row, each after its prompt, as they are
# at start and after Clear.
EMPTY_INPUTS = ["Введите X", "", "Введите Y", ""]
# ATSPI_ERRORS are what a probe of the accessible tree raises while a window comes or goes and
# the tree is rebuilt. GLib.GError carries AT-SPI's errors ("The application no longer exists").
# NotImplementedError comes from pyatspi's query*() of an accessible that is gone, whose
# interfaces went with it.
ATSPI_ERRORS = (GLib.GError, NotImplementedError)


class Formulon:
    """One run of the program, its process and its accessible tree. The run is driven over
    AT-SPI alone (the buttons' actions, the fields' editable text), which works where there is
    no X input to send. Its standard error goes to a file, which can hold a sanitizer's report
    or the client's side of the Wayland protocol."""

    def __init__(self, session, extra_env=None):
        self.session = session
        self.atspi = session.atspi
        self.errors = tempfile.TemporaryFile()
        env = dict(session.env, **(extra_env or {}))
        self.process = subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        self.app = wait_for("the program on the accessibility bus", self._find_app,
                            expected=ATSPI_ERRORS)
        self.frame = wait_for("the accessible window", self._frame, expected=ATSPI_ERRORS)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def _find_app(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _frame(self):
        for child in self.app:
            if child.name == "Формулон №1" and self.atspi.STATE_SHOWING in \
                    child.getState().getStates():
                return child
        return None

    def message(self):
        """The error message box, once it is shown."""
        for window in self.app:
            if window.getRole() in (self.atspi.ROLE_ALERT, self.atspi.ROLE_DIALOG) and \
                    self.atspi.STATE_SHOWING in window.getState().getStates():
                return window
        return None

    def below(self, node, role):
        """Every accessible of that role below node, in tree order."""
        found = [node] if node.getRole() == role else []
        for child in node:
            found += self.below(child, role)
        return found

    def message_texts(self, message):
        return [label.name for label in self.below(message, self.atspi.ROLE_LABEL)]

    def message_button(self, message):
        """The message box's one button, once it is on the bus."""
        buttons = self.below(message, self.atspi.ROLE_PUSH_BUTTON)
        return buttons[0] if len(buttons) == 1 else None

    def controls(self):
        return list(self.frame)

    def text(self, accessible):
        return accessible.queryText().getText(0, -1)

    def by_name(self, role, name):
        for child in self.controls():
            if child.getRole() == role and child.name == name:
                return child
        raise AssertionError(f"no {role} named {name!r}")

    def fields(self):
        """The text fields, in reading order (top to bottom, left to right)."""
        items = []
        for child in self.controls():
            if child.getRole() == self.atspi.ROLE_TEXT:
                extents = child.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
                items.append(((extents.y, extents.x), child))
        return [child for _, child in sorted(items, key=lambda item: item[0])]

    def formula(self):
        return [self.text(field) for field in self.fields()[:FORMULA_FRAGMENTS]]

    def inputs(self):
        """The texts below the formula row: each prompt, then its field."""
        return [self.text(field) for field in self.fields()[FORMULA_FRAGMENTS:]]

    def result(self):
        labels = {}
        for child in self.controls():
            if child.getRole() == self.atspi.ROLE_LABEL:
                showing = self.atspi.STATE_SHOWING in child.getState().getStates()
                labels["S=" if child.name == "S=" else "Label1"] = (child.name, showing)
        return labels

    def focused(self):
        for child in self.controls():
            if self.atspi.STATE_FOCUSED in child.getState().getStates():
                return child.name or self.text(child)
        return None

    def click(self, accessible):
        action = accessible.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)

    def button(self, caption):
        return self.by_name(self.atspi.ROLE_PUSH_BUTTON, caption)

    def type_into(self, prompt, text):
        field = self.by_name(self.atspi.ROLE_TEXT, prompt)
        field.queryEditableText().setTextContents(text)
        wait_for(f"{text!r} in {prompt}", lambda: self.text(field) == text,
                 expected=ATSPI_ERRORS)

    def calculate(self, x, y):
        self.type_into("Введите X", x)
        self.type_into("Введите Y", y)
        self.click(self.button("Подсчитать"))

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def mapped_files(self):
        with open(f"/proc/{self.process.pid}/maps", encoding="utf-8") as maps:
            return {line.split(maxsplit=5)[-1].strip() for line in maps if "/" in line}

    def exit_status(self):
        try:
            return self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=WAIT)
        self.errors.close()


class FormulonOnX(Formulon):
    """The run driven as a user drives it on X, with the mouse and the keyboard, through
    xdotool."""

    def __init__(self, session, extra_env=None):
        super().__init__(session, extra_env)
        pid = str(self.process.pid)
        # xdotool search ends with status 1 while no window matches.
        self.window_id = wait_for("the window to map", lambda: session.xdotool(
            "search", "--onlyvisible", "--pid", pid, "--name", "^Формулон №1$").split()[0],
            expected=(subprocess.CalledProcessError,))
        # xdotool windowfocus plays the window manager's part. It gives the new window the
        # input focus.
        session.xdotool("windowfocus", "--sync", self.window_id)

    def click(self, accessible):
        extents = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        self.session.xdotool("mousemove", "--sync", str(extents.x + extents.width // 2),
                             str(extents.y + extents.height // 2), "click", "1")

    def type_into(self, prompt, text):
        field = self.by_name(self.atspi.ROLE_TEXT, prompt)
        self.click(field)
        wait_for(f"focus in {prompt}", lambda: self.atspi.STATE_FOCUSED in
                 field.getState().getStates(), expected=ATSPI_ERRORS)
        self.session.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        if text:
            self.session.xdotool("type", "--delay", "5", "--", text)  # "-4" is no option
        wait_for(f"{text!r} in {prompt}", lambda: self.text(field) == text,
                 expected=ATSPI_ERRORS)


class Harness(unittest.TestCase):
    """What the cases of every suite stand on. Harness holds the run's session, the program
    started in it and stopped after the case, and the checks of what its window shows.

    A suite says how its session is configured (session_options, Session's keywords) and how
    the program is driven (program_class). All the classes of one run share the session the
    first one opens, since the accessibility library stays on the first bus it connects to. The
    session is closed when the run's cases are done."""

    session_options = {}
    program_class = FormulonOnX
    _shared = None  # (the options it was opened with, the session)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if Harness._shared is None:
            Harness._shared = (cls.session_options, Session(**cls.session_options))
            unittest.addModuleCleanup(Harness._close_shared)
        options, cls.session = Harness._shared
        if options != cls.session_options:
            raise AssertionError(f"{cls.__name__} asks for a session of {cls.session_options}"
                                 f" in a run whose session is of {options}")

    @staticmethod
    def _close_shared():
        _, session = Harness._shared
        Harness._shared = None
        session.close()

    def start(self, **env):
        program = self.program_class(self.session, env)
        self.addCleanup(program.stop)
        return program

    def expect_formula(self, program, x, y):
        wanted = formula_row(x, y)
        wait_for(f"the formula row to read {wanted}", lambda: program.formula() == wanted,
                 expected=ATSPI_ERRORS)

    def expect_result(self, program, shown, value):
        wait_for(f"the result line to read {shown}, {value!r}", lambda: program.result() == {
            "S=": ("S=", shown), "Label1": (value, True)}, expected=ATSPI_ERRORS)

    def expect_calculated(self, program, x, y, s):
        self.expect_formula(program, x, y)
        self.expect_result(program, True, s)

    def expect_empty_inputs(self, program):
        self.assertEqual(program.inputs(), EMPTY_INPUTS)


class EndToEnd(Harness):
    def test_starting_state_and_focus(self):
        program = self.start()
        self.expect_formula(program, "x", "y")
        self.expect_result(program, False, "")
        self.expect_empty_inputs(program)
        self.assertEqual(wait_for("focus", program.focused, expected=ATSPI_ERRORS),
                         "Введите X")
        self.assertEqual(sorted(b.name for b in program.controls()
                                if b.getRole() == self.session.atspi.ROLE_PUSH_BUTTON),
                         ["ВЫХОД", "Очистить", "Подсчитать"])

    def test_screen_reader_names(self):
        program = self.start()
        roles = self.session.atspi
        seen = {}
        for child in program.controls():
            if child.name or child.description:
                seen.setdefault(child.getRole(), []).append(
                    (child.name, child.description))
        self.assertIn(("Введите X", "S=(2*x+y)*(x-y)"), seen[roles.ROLE_TEXT])
        self.assertIn(("Введите Y", ""), seen[roles.ROLE_TEXT])
        self.assertIn(("", "Значение S"), seen[roles.ROLE_LABEL])
        self.assertEqual(program.frame.description, "S=(2*x+y)*(x-y)")
        program.calculate("3", "1")
        wait_for("the formula in the window's description",
                 lambda: program.frame.description == "S=(2*3+1)*(3-1)", expected=ATSPI_ERRORS)
        result = next(c for c in program.controls() if c.description == "Значение S")
        wait_for("the result's name", lambda: result.name == "14", expected=ATSPI_ERRORS)
        print(f"\n    AT-SPI: window {program.frame.name!r}: {program.frame.description!r};",
              f"result {result.name!r} ({result.description!r});",
              "fields", [n for n, _ in seen[roles.ROLE_TEXT]], "buttons",
              [n for n, _ in seen[roles.ROLE_PUSH_BUTTON]], file=sys.stderr)

    def test_calculation_then_another_then_clear(self):
        program = self.start()
        program.calculate("3", "1")
        self.expect_calculated(program, "3", "1", "14")
        program.calculate("12abc", " -4")
        self.expect_calculated(program, "12", "-4", "320")
        program.click(program.button("Очистить"))
        self.expect_formula(program, "x", "y")
        self.expect_result(program, False, "")
        self.expect_empty_inputs(program)
        # Clear, then calculate with the fields left empty.
        program.click(program.button("Подсчитать"))
        self.expect_calculated(program, "0", "0", "0")
        self.assertIsNone(program.process.poll())

    def test_focus_cycle(self):
        program = self.start()
        wait_for("focus in TextX", lambda: program.focused() == "Введите X",
                 expected=ATSPI_ERRORS)
        for name in ["Введите Y", "Подсчитать", "Очистить", "ВЫХОД", "Введите X"]:
            self.session.xdotool("key", "Tab")
            wait_for(f"focus on {name}", lambda: program.focused() == name,
                     expected=ATSPI_ERRORS)

    def test_exit_button_ends_with_status_0(self):
        program = self.start()
        program.calculate("3", "1")
        self.expect_result(program, True, "14")
        program.click(program.button("ВЫХОД"))
        self.assertEqual(program.exit_status(), 0)

    def test_window_close_ends_with_status_0(self):
        program = self.start()
        program.calculate("3", "1")
        self.expect_result(program, True, "14")
        # The test sends WM_DELETE_WINDOW, what a window manager sends when the user closes
        # the window.
        from Xlib import X, display, protocol
        connection = display.Display(self.session.env["DISPLAY"])
        window = connection.create_resource_object("window", int(program.window_id))
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        self.assertIn(delete, window.get_wm_protocols())
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        connection.sync()  # a round trip, so the server has delivered the event
        connection.close()
        self.assertEqual(program.exit_status(), 0)

    def test_overflow_is_reported_then_ends_nonzero(self):
        program = self.start()
        program.calculate("200", "100")
        alert = wait_for("the error message", program.message, expected=ATSPI_ERRORS)
        texts = program.message_texts(alert)
        self.assertTrue(any("Переполнение" in t for t in texts), texts)
        # While the message is up the window shows S= and nothing else new.
        self.expect_formula(program, "x", "y")
        self.expect_result(program, True, "")
        self.assertIsNone(program.process.poll())
        program.click(wait_for("the message's button", lambda: program.message_button(alert),
                               expected=ATSPI_ERRORS))
        self.assertEqual(program.exit_status(), 1)

    def test_overflow_reading_x_is_reported_before_s_equals(self):
        program = self.start()
        program.calculate("40000", "1")
        wait_for("the error message", program.message, expected=ATSPI_ERRORS)
        self.expect_result(program, False, "")
        self.session.xdotool("key", "Return")  # the message's default button
        self.assertEqual(program.exit_status(), 1)

    def test_comma_locale_reads_full_stop(self):
        program = self.start(LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
        program.calculate("2.5", "1")
        self.expect_calculated(program, "2", "1", "5")
        program.calculate("1,5", "3.5")
        self.expect_calculated(program, "1", "4", "-18")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
