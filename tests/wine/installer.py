#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The installer and the uninstaller over an installed copy, under Wine: an update or an
uninstall while the program runs, and an update from an older version. It runs in wine.py's
prefix and on its Xvfb (its setUpModule), and makes the newer installer itself, from the
build's installer.nsi with another version (makensis -DVERSION).

Usage: installer.py PATH/TO/formulon-VERSION-win64.zip PATH/TO/formulon-VERSION-win64-setup.exe
       PATH/TO/installer.nsi [unittest options]
with FORMULON_WINE_HELPER naming the build's wine_helper.exe, as for wine.py.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402  (the prefix, the X server and the runs of a program)

NSI = None            # set from the command line
NEWER = None          # the same installer, of NEWER_VERSION
# The build's version with its last number one higher: 1.0.0 becomes 1.0.1.
_major_minor, _, _patch = os.environ["FORMULON_VERSION"].rpartition(".")
NEWER_VERSION = f"{_major_minor}.{int(_patch) + 1}"
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
MARK = b"\0from the installation before\0"  # appended to a PE, it stays a runnable exe
# installer.nsi's uninstaller tries 100 times, 100 ms apart, to delete its own file before it
# ends. Run in place it never can. On two processors starved by stress-ng a try took 0.12 s in
# a silent run and 0.2-0.4 s in one with its window: 1 s a try is allowed.
SELF_DELETE_WAIT = 100 * 1.0


def setUpModule():
    global NEWER
    scratch = tempfile.mkdtemp(prefix="formulon-installer-")
    unittest.addModuleCleanup(shutil.rmtree, scratch, True)
    NEWER = os.path.join(scratch, f"formulon-{NEWER_VERSION}-win64-setup.exe")
    # makensis takes as long as the prefix, so both are made at once.
    makensis = subprocess.Popen(["makensis", "-V2", "-INPUTCHARSET", "UTF8",
                                 f"-DVERSION={NEWER_VERSION}", f"-DOUTFILE={NEWER}", NSI],
                                stdout=subprocess.DEVNULL)
    unittest.addModuleCleanup(lambda: makensis.poll() is None and makensis.kill())
    wine.setUpModule()
    if makensis.wait(timeout=120) != 0:
        raise AssertionError(f"makensis ended with {makensis.returncode}")


class Installed:
    """Version 1.0.0 installed silently into the prefix, its files marked as the old ones;
    removed again, whatever the case left, when the case ends."""

    def __init__(self, case, prefix):
        self.prefix = prefix
        folders = prefix.key(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer"
                             r"\Shell Folders")
        self.folder = folders["Local AppData"] + r"\Programs\formulon"
        self.exe = self.folder + r"\formulon.exe"
        self.programs = prefix.unix(folders["Programs"])
        case.assertEqual(self.install(wine.SETUP), 0)
        case.addCleanup(self.remove)
        for name in ("formulon.exe", "uninstall.exe", "LICENSE.txt"):
            with open(self.path(name), "ab") as installed:
                installed.write(MARK)

    def install(self, setup):
        """The status of a silent install."""
        return self.prefix.wine(setup, "/S", check=False, timeout=wine.PREFIX_WAIT).returncode

    def path(self, name):
        return self.prefix.unix(self.folder + "\\" + name)

    def state(self):
        """What a user could tell the installation by: its files (their digests), the entries
        in «Приложения и возможности» and the Start menu's shortcuts to the exe."""
        files = {}
        folder = self.prefix.unix(self.folder)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), "rb") as installed:
                files[name] = hashlib.sha256(installed.read()).hexdigest()
        return files, self.entries(), self.shortcuts()

    def entries(self):
        """{subkey: values} of the uninstall entries named «Формулон №1»."""
        out = os.path.join(self.prefix.path, "uninstall.reg")
        self.prefix.wine("reg", "export", UNINSTALL, "Z:" + out, "/y")
        with open(out, encoding="utf-16") as exported:
            keys = wine.parse_reg(exported.read())
        os.remove(out)
        return {name.rsplit("\\", 1)[1]: values for name, values in keys.items()
                if values.get("DisplayName") == wine.NAME}

    def shortcuts(self):
        found = []
        for folder, _, names in os.walk(self.programs):
            for name in names:
                path = os.path.join(folder, name)
                if name.endswith(".lnk") and wine.shortcut_target(path) == self.exe:
                    found.append(os.path.relpath(path, self.programs))
        return found

    def start(self, case):
        program = wine.Run(case, self.prefix, self.exe)
        program.main_window()
        return program

    def remove(self):
        self.prefix.end_programs()
        self.prefix.wine(self.path("uninstall.exe"), "/S", "_?=" + self.folder, check=False,
                         timeout=wine.WAIT + SELF_DELETE_WAIT)
        self.prefix.settle()
        shutil.rmtree(self.prefix.unix(self.folder), ignore_errors=True)


class OverAnInstalledCopy(unittest.TestCase):
    def setUp(self):
        self.installed = Installed(self, wine.PREFIXES[1])

    def test_silent_install_over_a_running_copy_ends_non_zero_and_changes_nothing(self):
        program = self.installed.start(self)
        before = self.installed.state()
        for setup in (wine.SETUP, NEWER):
            with self.subTest(os.path.basename(setup)):
                self.assertNotEqual(self.installed.install(setup), 0)
                self.assertEqual(self.installed.state(), before)
        self.assertFalse(program.ended())

    def test_silent_uninstall_of_a_running_copy_leaves_it_whole(self):
        prefix = self.installed.prefix
        program = self.installed.start(self)
        before = self.installed.state()
        uninstaller = self.installed.folder + r"\uninstall.exe"
        # Run in place, the uninstaller's status is its own.
        done = prefix.wine(uninstaller, "/S", "_?=" + self.installed.folder, check=False)
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(self.installed.state(), before)
        # What «Приложения и возможности» runs: the uninstaller starts its copy in %TEMP%,
        # Au_.exe, and ends with 0 whatever the copy does.
        prefix.wine(uninstaller, "/S", check=False)
        wine.wait_for("the uninstaller's copy to end",
                      lambda: not prefix.programs("Au_.exe"), timeout=wine.WAIT)
        self.assertEqual(self.installed.state(), before)
        self.assertFalse(program.ended())

    def test_update_from_an_older_version_replaces_every_file(self):
        files, entries, shortcuts = self.installed.state()
        self.assertEqual(entries[wine.APP_ID]["DisplayVersion"], "1.0.0")
        self.assertEqual(self.installed.install(NEWER), 0)
        with zipfile.ZipFile(wine.ZIP) as package:
            shipped = {name: hashlib.sha256(package.read(name)).hexdigest()
                       for name in ("formulon.exe", "LICENSE.txt")}
        files_after, entries_after, shortcuts_after = self.installed.state()
        self.assertEqual(sorted(files_after), sorted(files))
        for name, digest in files_after.items():
            with self.subTest(name):
                self.assertNotEqual(digest, files[name])
                if name in shipped:
                    self.assertEqual(digest, shipped[name])
        self.assertEqual(list(entries_after), [wine.APP_ID])
        self.assertEqual(entries_after[wine.APP_ID]["DisplayVersion"], NEWER_VERSION)
        self.assertEqual(shortcuts_after, shortcuts)
        self.assertEqual(len(shortcuts_after), 1)
        program = self.installed.start(self)
        program.click(program.window, *wine.centre("Command3", 1))
        self.assertEqual(program.exit_status(), 0)


class Dialog:
    """The installer's or the uninstaller's window, run interactively and driven by keys."""

    def __init__(self, run):
        self.run = run
        self.window = wine.wait_for("the window to map", lambda: run.ended() or (
            wine.PREFIXES[1].screen.windows(run.process.pid) or [None])[0], timeout=wine.WAIT)
        if run.ended():
            raise AssertionError(f"it ended ({run.process.returncode}) before its window showed")
        wine.wait_for("the window to be painted", lambda: wine.PREFIXES[1].screen.painted(self.window),
                      timeout=wine.WAIT)

    def press(self, window, key):
        wine.PREFIXES[1].screen.xdotool("windowfocus", "--sync", window)
        self.run.key(key)

    def next_page(self, key="Return"):
        """Presses key, then waits until the page has changed, so that no key goes to the page
        before."""
        shown = wine.PREFIXES[1].screen.pixels(self.window)
        self.press(self.window, key)
        wine.wait_for("the next page", lambda: wine.PREFIXES[1].screen.pixels(self.window) != shown,
                      timeout=wine.WAIT)

    def close(self, work=0.0):
        """Presses Return until the program ends: on its last page, once the work on it is
        done, and on the installer's finish page after it. Its status. work: the seconds the
        work on the last page may take beyond one step of a Wine process."""
        def ended():
            if self.run.ended():
                return True
            self.press(self.window, "Return")
            time.sleep(0.5)
            return self.run.ended()
        wine.wait_for("the program to end on Return", ended, timeout=wine.WAIT + work,
                      expected=(subprocess.CalledProcessError,))
        return self.run.exit_status()

    def message_box(self):
        return wine.wait_for("the message box", lambda: next(
            (w for w in wine.PREFIXES[1].screen.windows(self.run.process.pid) if w != self.window), None),
            timeout=wine.WAIT)


class AskedToClose(unittest.TestCase):
    """Run by a user, the installer and the uninstaller ask for the running program to be closed:
    «Повторить» (Return) after closing it goes on, «Отмена» (Escape) leaves the installation
    as it was and ends with status 2."""

    def test_retry_after_closing_goes_on_and_cancel_changes_nothing(self):
        programs = {  # what runs it, its pages before the question and its work after it
            # welcome, licence, folder; then a silent install's work, which install() allows
            "installer": (lambda installed: (NEWER,), 3, wine.PREFIX_WAIT),
            "uninstaller": (lambda installed: (installed.folder + r"\uninstall.exe",
                                               "_?=" + installed.folder), 1, SELF_DELETE_WAIT),
        }
        for program, answer in [("installer", "Return"), ("installer", "Escape"),
                                ("uninstaller", "Return"), ("uninstaller", "Escape")]:
            with self.subTest(program, answer=answer):
                installed = Installed(self, wine.PREFIXES[1])
                running = installed.start(self)
                before = installed.state()
                command, pages, work = programs[program]
                dialog = Dialog(wine.Run(self, installed.prefix, *command(installed)))
                for _ in range(pages):
                    dialog.next_page()
                box = dialog.message_box()
                self.assertIn(wine.NAME, wine.PREFIXES[1].screen.name(box))
                self.assertEqual(installed.state(), before)
                if answer == "Return":
                    wine.PREFIXES[1].screen.close_message(running.window)
                    self.assertEqual(running.exit_status(), 0)
                dialog.press(box, answer)
                wine.wait_for("the message box to close", lambda: box not in
                              wine.PREFIXES[1].screen.windows(dialog.run.process.pid), timeout=wine.WAIT)
                status = dialog.close(work)
                files, entries, shortcuts = installed.state()
                if answer == "Escape":
                    self.assertEqual((status, (files, entries, shortcuts)), (2, before))
                elif program == "installer":
                    self.assertEqual(status, 0)
                    self.assertEqual(entries[wine.APP_ID]["DisplayVersion"], NEWER_VERSION)
                    self.assertNotEqual(files["formulon.exe"], before[0]["formulon.exe"])
                else:
                    # Run in place, the uninstaller cannot delete itself.
                    self.assertEqual((status, list(files), entries, shortcuts),
                                     (0, ["uninstall.exe"], {}, []))
                self.doCleanups()


if __name__ == "__main__":
    if len(sys.argv) < 4 or not wine.HELPER:
        sys.exit(__doc__)
    wine.ZIP = os.path.abspath(sys.argv.pop(1))
    wine.SETUP = os.path.abspath(sys.argv.pop(1))
    NSI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
