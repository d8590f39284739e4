#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""orca.py tests what a blind user hears. It runs the real formulon under Xvfb with a real
screen reader, Orca, on the same accessibility bus, driven by X input events. Orca runs with
speech on but with no speech server to reach (speech-dispatcher's client finds no socket and may
not spawn one). Its debug log still has a "SPEECH OUTPUT:" line for everything it would say, and
that is what is checked. Speech is not switched off (`--disable speech`), because newer Orca
then presents messages, notifications and announcements among them, in braille only.

Usage: orca.py PATH/TO/formulon [unittest options]
"""
import dataclasses
import os
import sys
import time
import unittest

import e2e
import session
from e2e import ATSPI_ERRORS, wait_for

SKIPPED = 77  # the status ctest counts as skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt)

# Orca 48 (Debian 13) drops an event when the same application sent one of the same type less
# than 0.1 s before it, unless it comes from the focused object. The result's announcement
# comes from the result, so a second press is made this long after the first one was heard,
# as far apart as a user's presses are.
PRESS_GAP = 0.3  # seconds


@dataclasses.dataclass(frozen=True)
class Calculation:
    """A calculation done first, with what is said for it, which must not be said again."""
    x: str
    y: str
    said: tuple


@dataclasses.dataclass(frozen=True)
class Case:
    """What is done, then what Orca must say after it, as many times as the button is pressed,
    and where the focus is then (None when it is not looked at). A Case with no way of pressing
    (how is None) does nothing, and `said` is what is said at start."""
    name: str
    said: tuple
    focus: str = None
    x: str = None
    y: str = None
    how: str = None  # "space" on the focused button, or a mouse "click"
    presses: int = 0
    before: Calculation = None


CASES = [
    Case("start", said=("Формулон №1", "S=(2*x+y)*(x-y)", "Введите X"), focus="Введите X"),
    Case("space_on_focused_button", x="12", y="-4", how="space", presses=1, said=("S=320",),
         focus="Подсчитать"),
    Case("same_result_twice", x="12", y="-4", how="space", presses=2, said=("S=320",),
         focus="Подсчитать"),
    Case("mouse_click", x="3", y="1", how="click", presses=1, said=("S=14",),
         focus="Подсчитать"),
    Case("overflow", before=Calculation("3", "1", said=("S=14",)), x="200", y="100",
         how="space", presses=1,
         said=("Формулон №1", "Ошибка выполнения: Переполнение.", "Программа будет закрыта.")),
]


class Spoken(e2e.Harness):
    session_options = {"screen_reader": True}

    def expect_said(self, since, phrases, times=1, unsaid=()):
        def heard():
            said = self.session.reader.utterances()[since:]
            return all(sum(phrase in u for u in said) >= times for phrase in phrases) and said
        try:
            said = wait_for(f"Orca to say {phrases} {times} time(s)", heard)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; it said {self.session.reader.utterances()[since:]}")
        for phrase in unsaid:
            self.assertFalse([u for u in said if phrase in u], f"{phrase!r} was said: {said}")
        return said

    def test_cases(self):
        reader = self.session.reader
        for case in CASES:
            with self.subTest(case.name):
                mark = len(reader.utterances())
                with self.program_class(self.session) as program:
                    if case.how is None:
                        heard = self.expect_said(mark, case.said)
                    else:
                        heard = self.run_case(program, case)
                    if case.focus:
                        # Nothing said moves the focus.
                        self.assertEqual(program.focused(), case.focus)
                print(f"\n    Orca, {case.name}:", heard, file=sys.stderr)

    def run_case(self, program, case):
        reader = self.session.reader
        unsaid = []
        if case.before:
            mark = len(reader.utterances())
            program.calculate(case.before.x, case.before.y)
            self.expect_said(mark, case.before.said)
            unsaid = case.before.said
        program.type_into("Введите X", case.x)
        program.type_into("Введите Y", case.y)
        button = program.button("Подсчитать")
        if case.how == "space":
            tabbed = len(reader.utterances())
            self.session.xdotool("key", "Tab")
            wait_for("focus on «Подсчитать»", lambda: program.focused() == "Подсчитать",
                     expected=ATSPI_ERRORS)
            # The test presses as a user does, once the reader has said where the focus is, or
            # after a moment. On a loaded machine Orca can be that far behind the keys. It may
            # also leave the move unsaid, which is not what is checked here.
            try:
                wait_for("Orca to say where the focus is", lambda: any(
                    "Подсчитать" in u for u in reader.utterances()[tabbed:]), timeout=3.0)
            except AssertionError:
                pass
        mark = len(reader.utterances())
        for press in range(case.presses):
            if press:
                time.sleep(PRESS_GAP)
            count = len(reader.utterances())
            if case.how == "space":
                self.session.xdotool("key", "space")
            else:
                program.click(button)
            # Each press is heard before the next one.
            self.expect_said(count, case.said)
        return self.expect_said(mark, case.said, case.presses, unsaid)


if __name__ == "__main__":
    if session.own_processes() is None:
        print(f"orca.py: skipped: {session.REFUSED}", file=sys.stderr)
        sys.exit(SKIPPED)
    e2e.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
