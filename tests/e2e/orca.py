#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a blind user hears: the real formulon under Xvfb with a real screen reader, Orca, on
the same accessibility bus, driven by X input events. Orca runs with speech on but with no
speech server to reach (speech-dispatcher's client finds no socket and may not spawn one); its
debug log still has a "SPEECH OUTPUT:" line for everything it would say, and that is what is
checked. Speech is not switched off (`--disable speech`): newer Orca then presents messages,
notifications and announcements among them, in braille only.

Usage: orca.py PATH/TO/formulon [unittest options]
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Desktop, Formulon, wait_for  # noqa: E402

START = 30.0  # seconds for Orca to start listening; a first start reads its Python modules
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\{.*\})?\s*$")  # then the voice, if any

# Each case: what is done, then what Orca must say after it, as many times as the button is
# pressed, and where the focus is then (None: not looked at). `before` is a calculation done
# first, with what is said for it, which must not be said again.
CASES = [
    # name, before, x, y, how, presses, must be said, focus
    ("start", None, None, None, None, 0, ["Формулон №1", "S=(2*x+y)*(x-y)", "Введите X"],
     "Введите X"),
    ("space_on_focused_button", None, "12", "-4", "space", 1, ["S=320"], "Подсчитать"),
    ("same_result_twice", None, "12", "-4", "space", 2, ["S=320"], "Подсчитать"),
    ("mouse_click", None, "3", "1", "click", 1, ["S=14"], "Подсчитать"),
    ("overflow", ("3", "1", "S=14"), "200", "100", "space", 1,
     ["Формулон №1", "Ошибка выполнения: Переполнение.", "Программа будет закрыта."], None),
]


class ScreenReader:
    """Orca on the desktop's buses, with a home and settings of its own."""

    def __init__(self, desktop):
        if shutil.which("orca", path=desktop.env.get("PATH")) is None:
            raise AssertionError("orca is not installed (bash scripts/deps.sh test installs it)")
        self.home = tempfile.TemporaryDirectory()
        env = dict(desktop.env, HOME=self.home.name)
        for name in ("CONFIG", "DATA", "CACHE", "STATE"):
            env[f"XDG_{name}_HOME"] = os.path.join(self.home.name, name.lower())
        # No speech server: none listens at this address, and none may be started.
        env["SPEECHD_ADDRESS"] = "unix_socket:" + os.path.join(self.home.name, "no-speechd")
        env["SPEECHD_CMD"] = os.path.join(self.home.name, "no-speech-dispatcher")
        # Orca writes its log through Python's buffered files: a terminal makes it line-buffered,
        # so every line arrives as it is written.
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.process = subprocess.Popen(
            ["orca", "--debug-file", os.ttyname(self.slave),
             "--user-prefs", os.path.join(self.home.name, "orca")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, start_new_session=True)
        try:
            wait_for("Orca to start listening", self._listening, timeout=START)
        except AssertionError:
            self.close()
            raise
        if self.process.poll() is not None:
            output = self.process.stdout.read().decode(errors="replace").strip()
            self.close()
            # Orca refuses to start while another Orca of the same user runs, on any display.
            raise AssertionError(f"Orca ended at start ({self.process.returncode}): {output}")

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                self.lines.extend(line.decode(errors="replace") for line in complete)

    def _listening(self):
        if self.process.poll() is not None:
            return True
        with self.lock:
            return any("EVENT MANAGER: Activated" in line for line in self.lines)

    def utterances(self):
        with self.lock:
            found = (SPOKEN.search(line) for line in self.lines)
            return [match.group(1).strip() for match in found if match]

    def close(self):
        keep = os.environ.get("FORMULON_ORCA_LOG")  # where to keep Orca's whole log, if set
        if keep:
            with self.lock, open(keep, "w") as log:
                log.write("\n".join(self.lines) + "\n")
        if self.process.poll() is None:
            # Orca's own shutdown can hang once the session bus it talks to is gone.
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=e2e.WAIT)
        self.process.stdout.close()
        os.close(self.slave)
        os.close(self.master)
        self.reader.join(timeout=e2e.WAIT)
        self.home.cleanup()


class Spoken(unittest.TestCase):
    desktop = None
    reader = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        try:
            cls.reader = ScreenReader(cls.desktop)
        except Exception:
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.reader.close()
        cls.desktop.close()

    def expect_said(self, since, phrases, times=1, unsaid=()):
        def heard():
            said = self.reader.utterances()[since:]
            return all(sum(phrase in u for u in said) >= times for phrase in phrases) and said
        try:
            said = wait_for(f"Orca to say {phrases} {times} time(s)", heard)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; it said {self.reader.utterances()[since:]}")
        for phrase in unsaid:
            self.assertFalse([u for u in said if phrase in u], f"{phrase!r} was said: {said}")
        return said

    def test_cases(self):
        for name, before, x, y, how, presses, said, focus in CASES:
            with self.subTest(name):
                mark = len(self.reader.utterances())
                program = Formulon(self.desktop)
                try:
                    if how is None:
                        heard = self.expect_said(mark, said)
                    else:
                        heard = self.run_case(program, before, x, y, how, presses, said)
                    if focus:
                        # Nothing said moves the focus.
                        self.assertEqual(program.focused(), focus)
                finally:
                    program.stop()
                print(f"\n    Orca, {name}:", heard, file=sys.stderr)

    def run_case(self, program, before, x, y, how, presses, said):
        unsaid = []
        if before:
            mark = len(self.reader.utterances())
            program.calculate(*before[:2])
            self.expect_said(mark, before[2:])
            unsaid = before[2:]
        program.type_into("Введите X", x)
        program.type_into("Введите Y", y)
        button = program.button("Подсчитать")
        if how == "space":
            self.desktop.xdotool("key", "Tab")
            wait_for("focus on «Подсчитать»", lambda: program.focused() == "Подсчитать")
        mark = len(self.reader.utterances())
        for _ in range(presses):
            count = len(self.reader.utterances())
            if how == "space":
                self.desktop.xdotool("key", "space")
            else:
                program.click(button)
            # Each press is heard before the next one.
            self.expect_said(count, said)
        return self.expect_said(mark, said, presses, unsaid)


if __name__ == "__main__":
    e2e.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
