#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's command line and its endings without a display, run as a user runs it.

Usage: cli.py PATH/TO/formulon [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None  # set from the command line
WAIT = 10.0     # seconds; every wait is bounded by this


def run(arguments, **env):
    """Runs the program with a bare environment plus env; returns (status, stdout, stderr)."""
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": tempfile.gettempdir()}
    base.update(env)
    done = subprocess.run([PROGRAM, *arguments], env=base, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=WAIT)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class CommandLine(unittest.TestCase):
    def test_answers_without_a_display(self):
        usage = "Использование: formulon [--help] [--version]\n"
        cases = [  # arguments, what standard output starts with
            (["--help"], usage),
            (["-h"], usage),
            (["--version"], "Формулон №1 1.0.0\n"),
            (["-v"], "Формулон №1 1.0.0\n"),
            (["--version", "--help"], usage),
            (["-platform", "offscreen", "--version"], "Формулон №1 1.0.0\n"),
            (["--no-such-option", "--help"], usage),
        ]
        for arguments, starts in cases:
            with self.subTest(arguments=arguments):
                status, out, err = run(arguments)  # no DISPLAY at all
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith(starts), out)
        status, out, _ = run(["--help"])
        self.assertIn("--version", out)

    def test_no_display_is_one_russian_line_and_status_2(self):
        cases = [  # environment, the display the line names
            ({}, "X11: переменная DISPLAY не задана"),
            ({"DISPLAY": ":97"}, "X11 «:97»"),
            # Qt's own options and any other argument are ignored, even an offscreen platform.
            ({"DISPLAY": ":97", "ARGS": "-platform offscreen --fullscreen"}, "X11 «:97»"),
            ({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "formulon-none"},
             "Wayland «formulon-none»"),
        ]
        for env, display in cases:
            with self.subTest(env=env):
                arguments = env.pop("ARGS", "").split()
                status, out, err = run(arguments, **env)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(err, f"formulon: не удалось открыть дисплей {display}.\n")

    def test_display_lost_while_the_window_is_open_ends_with_2(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"],
                                pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = ":" + pipe.readline().strip()
        try:
            program = subprocess.Popen([PROGRAM], env=dict(os.environ, DISPLAY=display,
                                                           QT_QPA_PLATFORM="xcb"),
                                       stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
            # The window is up once the program has a client window on the server.
            deadline = time.monotonic() + WAIT
            while subprocess.run(["xdotool", "search", "--pid", str(program.pid)],
                                 env=dict(os.environ, DISPLAY=display),
                                 capture_output=True).returncode != 0:
                self.assertLess(time.monotonic(), deadline, "the window did not appear")
                time.sleep(0.05)
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=WAIT)
        _, err = program.communicate(timeout=WAIT)
        self.assertEqual(program.returncode, 2)
        self.assertTrue(err.decode().endswith(
            f"formulon: соединение с дисплеем X11 «{display}» потеряно.\n"), err)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
