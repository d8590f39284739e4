#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows build as a Windows user meets it, run under Wine on private Xvfbs: the
portable zip's formulon.exe and the installer's. Driven by X input alone (xdotool), and read
back through what can be seen from outside: the windows' names and sizes, the Windows clipboard
(the result's «Копировать», a message box's Ctrl+C), the exit status, standard output, the
registry (Wine's reg) and the files in the Wine prefix.

Usage: wine.py PATH/TO/formulon-VERSION-win64.zip PATH/TO/formulon-VERSION-win64-setup.exe
       [unittest options]
with FORMULON_WINE_HELPER naming the build's wine_helper.exe (tests/wine/helper.cpp).

One scratch prefix serves the whole run, and a copy of it set to 200 % (LogPixels 192) the
cases at that scale, each on an X server of its own. Where FORMULON_WINE_SCREENSHOTS names a
folder, the window at start is written into it at both scales (screenshot-wine.png,
screenshot-wine-2x.png).
"""
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from session import start_xvfb, wait_for  # noqa: E402  (the X server every end-to-end test uses)

from Xlib import X, display as xdisplay, error as xerror, protocol  # noqa: E402

ZIP = SETUP = None  # set from the command line
WAIT = 20.0         # seconds for one step of a Wine process; a start takes a few when busy
PREFIX_WAIT = 30.0  # seconds for wineboot to restart a prefix, or for its processes to end
NAME = "Формулон №1"
# The version the build was made with, from the changelog through CMake.
VERSION = "Формулон №1 %s\n" % os.environ["FORMULON_VERSION"]
USAGE = "Использование: formulon [--help] [--version]\n"
APP_ID = "org.formulon.Formulon"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + APP_ID
HERE = os.path.dirname(os.path.abspath(__file__))
LAYOUT_H = os.path.join(HERE, os.pardir, "Layout.h")
PREFIX_SH = os.path.join(HERE, "prefix.sh")  # makes every Wine prefix of the tests
MAKE_WAIT = 180.0   # seconds for tests/wine/prefix.sh to make a prefix: wineboot and its settings
HELPER = os.environ.get("FORMULON_WINE_HELPER")  # the Windows side's helper, wine_helper.exe


def read_layout():
    """The window's size and every control's place, in pixels at 100 %, from the layout the
    window tests hold the program to (tests/Layout.h, in twips)."""
    with open(LAYOUT_H, encoding="utf-8") as header:
        text = header.read()
    twips = int(re.search(r"twipsPerPixel = (\d+)", text).group(1))
    window = re.search(r"windowTwips\((\d+), (\d+)\)", text).groups()
    places = {name: tuple(int(n) // twips for n in numbers) for name, *numbers in re.findall(
        r'\{"(\w+)",\s*Kind::\w+,\s*\{\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\}', text)}
    return tuple(int(n) // twips for n in window), places


WINDOW, PLACES = read_layout()


def settled(probe, wanted, timeout=WAIT):
    """What probe() returns once it is what is wanted, or when the timeout has passed: the
    caller's assertEqual then shows what came instead."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value == wanted or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def centre(control, scale):
    left, top, width, height = PLACES[control]
    return (left + width // 2) * scale, (top + height // 2) * scale


def parse_reg(text):
    """A .reg file as reg export writes it: {key: {value name: value}}, with "@" for the
    default value; strings and dwords as such, other types as their bytes."""
    keys, values = {}, None
    for line in re.sub(r"\\\r?\n\s*", "", text).splitlines():
        if line.startswith("[") and line.endswith("]"):
            values = keys.setdefault(line[1:-1], {})
            continue
        found = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
        if values is None or not found:
            continue
        name = "@" if found.group(1) == "@" else re.sub(r"\\(.)", r"\1", found.group(2))
        data = found.group(3)
        if data.startswith('"'):
            values[name] = re.sub(r"\\(.)", r"\1", data[1:-1])
        elif data.startswith("dword:"):
            values[name] = int(data[6:], 16)
        else:
            values[name] = bytes.fromhex(data.split(":", 1)[1].replace(",", ""))
    return keys


def shortcut_target(path):
    """The local path a .lnk file points at: the base path of its link information."""
    with open(path, "rb") as link:
        data = link.read()
    flags = struct.unpack_from("<I", data, 20)[0]
    offset = 76  # the header
    if flags & 0x1:  # an item list comes first
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if not flags & 0x2:
        return None
    start = offset + struct.unpack_from("<I", data, offset + 16)[0]
    return data[start:data.index(b"\0", start)].decode("cp1252")


def save_png(path, width, height, bgrx):
    """Writes a 24-bit PNG from a ZPixmap's bytes (blue, green, red, unused)."""
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(
            ">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


class Screen:
    """A prefix's X server: xdotool and the windows' pixels. Each prefix has one of its own:
    the clipboard bridge of a Wine session takes in, when it starts and when the selection
    changes hands, what another bridge on its X server holds, emptying the Windows clipboard,
    and a copy made before then is lost."""

    def __init__(self, xvfb):
        self.env = dict(os.environ, DISPLAY=xvfb.display)
        self.x = xdisplay.Display(xvfb.display)

    def close(self):
        self.x.close()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=WAIT, check=True).stdout

    def windows(self, pid, name=None):
        """The mapped windows of the process (xdotool search fails where there is none)."""
        try:
            found = self.xdotool("search", "--onlyvisible", "--pid", str(pid),
                                 *(["--name", f"^{name}$"] if name else []))
        except subprocess.CalledProcessError:
            return []
        return found.split()

    def name(self, window):
        return self.xdotool("getwindowname", window).rstrip("\n")

    def size(self, window):
        geometry = self.x.create_resource_object("window", int(window)).get_geometry()
        return geometry.width, geometry.height

    def pixels(self, window):
        """(width, height, ZPixmap bytes) of the window as shown, or None while it is gone."""
        try:
            width, height = self.size(window)
            image = self.x.create_resource_object("window", int(window)).get_image(
                0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        except xerror.XError:
            return None
        return width, height, image.data

    def painted(self, window):
        """Whether the window shows more colours than an unpainted one, which shows the
        server's black background or one colour of its own."""
        shown = self.pixels(window)
        return shown is not None and len({shown[2][i:i + 4]
                                          for i in range(0, len(shown[2]), 4)}) > 8

    def close_message(self, window):
        """What a window manager sends when the user closes the window."""
        target = self.x.create_resource_object("window", int(window))
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        target.send_event(protocol.event.ClientMessage(
            window=target, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self.x.sync()


class Prefix:
    """A scratch Wine prefix, made by tests/wine/prefix.sh (or copied from one it made), and
    its Wine session, which lasts as long as the prefix (start_session there). Its processes
    get the environment that script gives every Wine command of the tests, on the prefix's X
    server."""

    def __init__(self, path, screen):
        self.path = path
        self.screen = screen
        made = subprocess.run([PREFIX_SH, path, "env", "-0"], stdin=subprocess.DEVNULL,
                              env=dict(os.environ, DISPLAY=screen.env["DISPLAY"]),
                              capture_output=True, timeout=MAKE_WAIT, check=False)
        if made.returncode != 0:
            raise AssertionError(f"prefix.sh ended with {made.returncode}: "
                                 f"{made.stderr.decode(errors='replace')}")
        self.env = dict(line.split("=", 1) for line in made.stdout.decode().split("\0") if line)
        # The cases read the program's standard error, and Wine's own messages would be mixed
        # into it: Wine 10's loader writes "err:module:alloc_tls_slot" where a thread ends as
        # another starts.
        self.env["WINEDEBUG"] = "-all"
        self.keeper = None  # the process of the helper that holds the session's desktop open

    def start(self):
        """Starts the prefix's session, which the prefix's cleanup ends (kill)."""
        self.run(PREFIX_SH, self.path, "start_session", HELPER, timeout=MAKE_WAIT)
        with open(os.path.join(self.path, ".formulon-desktop.pid"), encoding="ascii") as pid:
            self.keeper = int(pid.read())
        unittest.addModuleCleanup(self.kill)

    def kept(self):
        """Fails unless the session's desktop is still held open: once its keeper has ended,
        Wine closes the desktop a second after each window and waits for it at the next, and
        the cases would only turn slow and flaky."""
        if self.keeper is not None and not os.path.exists(f"/proc/{self.keeper}"):
            raise AssertionError(f"the session of {self.path} has lost its keeper, "
                                 f"wine_helper.exe desktop (process {self.keeper})")

    def run(self, *args, timeout=WAIT, check=True, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE):
        self.kept()
        return subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=stderr, timeout=timeout, check=check)

    def wine(self, *args, **options):
        return self.run("wine", *args, **options)

    def clipboard(self):
        """The Windows clipboard's text, lines ending in LF, or None while it holds none or
        another program has it open. It is read on the Windows side: no X client but Wine's
        clipboard bridge touches the X selection, which the bridge would answer by emptying the
        Windows clipboard."""
        done = self.wine(HELPER, "clipboard", check=False)
        return done.stdout.decode().replace("\r\n", "\n") if done.returncode == 0 else None

    def programs(self, image=""):
        """The pids of the programs running in the prefix whose command line holds image: its
        processes but the server, Wine's own (in C:\\windows) and the helper holding the
        session's desktop."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    command = cmdline.read().split(b"\0")[0].decode(errors="replace")
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    ours = f"WINEPREFIX={self.path}".encode() in environ.read().split(b"\0")
            except OSError:
                continue  # ended meanwhile
            # A program started from here keeps its Unix path, one Wine starts has its
            # Windows path, and Wine's own starts with C:\\windows.
            if ours and re.search(r"\.exe(\s|$)", command, re.I) and image in command and \
                    not command.lower().startswith("c:\\windows\\") and \
                    "wine_helper.exe" not in command:
                found.append(int(pid))
        return found

    def settle(self):
        """Waits until every program of the prefix has ended."""
        wait_for("the prefix's programs to end", lambda: not self.programs(),
                 timeout=PREFIX_WAIT)

    def end_programs(self):
        """Ends every program of the prefix at once; the session stays."""
        for pid in self.programs():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.settle()

    def kill(self):
        """Ends the prefix's session, every process in it and its server."""
        self.keeper = None
        self.run(PREFIX_SH, self.path, "stop_session", timeout=PREFIX_WAIT, check=False)

    def set_value(self, key, name, kind, data):
        self.wine("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f")

    def key(self, key):
        """The key's own values, or None where there is no such key."""
        out = os.path.join(self.path, "export.reg")
        done = self.wine("reg", "export", key, "Z:" + out, "/y", check=False)
        if done.returncode != 0:
            return None
        with open(out, encoding="utf-16") as exported:
            text = exported.read()
        os.remove(out)
        wanted = key.replace("HKCU", "HKEY_CURRENT_USER", 1).replace(
            "HKLM", "HKEY_LOCAL_MACHINE", 1).lower()
        return next(values for name, values in parse_reg(text).items()
                    if name.lower() == wanted)

    def unix(self, windows_path):
        """Where a path on drive C: is in the prefix."""
        drive, rest = windows_path.split(":\\", 1)
        return os.path.join(self.path, "dosdevices", drive.lower() + ":", *rest.split("\\"))

    def files(self):
        """Every path on drive C:, relative to it."""
        root = os.path.join(self.path, "drive_c")
        found = set()
        for folder, folders, names in os.walk(root):
            for name in folders + names:
                found.add(os.path.relpath(os.path.join(folder, name), root))
        return found


class Run:
    """One run of a Windows program in a prefix, driven on the prefix's X server."""

    def __init__(self, case, prefix, program, *args, cwd=None):
        prefix.kept()
        self.prefix = prefix
        self.screen = prefix.screen
        self.errors = tempfile.TemporaryFile()
        # wine execs the loader, which runs the program in this very process: its pid is the
        # one Wine gives the program's windows (_NET_WM_PID) and its status is the program's.
        self.process = subprocess.Popen(["wine", program, *args], env=prefix.env, cwd=cwd,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.errors)
        case.addCleanup(self.stop)
        self.window = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()  # also after a failed case, so that its window is gone before the next

    def main_window(self):
        """Waits for the window, painted, and gives it the input focus, as a window manager
        gives a new window."""
        started = time.monotonic()
        mapped = lambda: self.ended() or (self.screen.windows(self.process.pid, NAME) or [None])[0]
        try:
            self.window = wait_for(f"the window «{NAME}» to map", mapped, timeout=WAIT)
        except AssertionError as error:
            raise AssertionError(f"{error}; {self.late_start(mapped, started)}") from None
        if self.ended():
            raise AssertionError(f"the program ended ({self.process.returncode}) before its"
                                 f" window showed: {self.stderr()!r}")
        wait_for("the window to be painted", lambda: self.screen.painted(self.window),
                 timeout=WAIT)
        self.screen.xdotool("windowfocus", "--sync", self.window)
        return self.window

    def other_window(self):
        """Waits for a second window of the program, a menu or a message box."""
        return wait_for("a second window", lambda: next(
            (w for w in self.screen.windows(self.process.pid) if w != self.window), None),
            timeout=WAIT)

    def key(self, *keys):
        self.screen.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.screen.xdotool("type", "--delay", "20", "--", text)  # "-4" is no option

    def click(self, window, x, y, button=1):
        self.screen.xdotool("mousemove", "--window", window, str(x), str(y),
                            "click", str(button))

    def ended(self):
        return self.process.poll() is not None

    def late_start(self, mapped, started):
        """Why a window is late, for the failure: how long the program's threads had run and
        waited for a processor (the kernel's schedstat), and whether it still maps. A start
        starved of processors and one that hangs fail alike, but call for other mends."""
        ran = waited = 0
        for task in glob.glob(f"/proc/{self.process.pid}/task/*/schedstat"):
            try:
                with open(task) as numbers:
                    run, wait = numbers.read().split()[:2]
            except (OSError, ValueError):
                continue
            ran, waited = ran + int(run), waited + int(wait)
        seen = f"its threads had run {ran / 1e9:.1f} s and waited {waited / 1e9:.1f} s for a " \
               f"processor, {time.monotonic() - started:.0f} s after its start"
        try:
            wait_for("a late window", mapped, timeout=3 * WAIT)
        except AssertionError:
            return f"{seen}; it had not mapped {time.monotonic() - started:.0f} s after it"
        return f"{seen}; it mapped {time.monotonic() - started:.0f} s after it"

    def exit_status(self):
        """The status, once the program has ended. Without a window manager an ending takes
        about 2 s: Wine waits that long for each window it hides to be withdrawn."""
        try:
            return self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=WAIT)
        self.errors.close()


PREFIXES = {}      # scale: Prefix
PROGRAM_DIR = None  # where the zip is unpacked


def new_screen():
    xvfb = start_xvfb()
    unittest.addModuleCleanup(xvfb.stop)
    screen = Screen(xvfb)
    unittest.addModuleCleanup(screen.close)
    return screen


def setUpModule():
    global PROGRAM_DIR
    scratch = tempfile.mkdtemp(prefix="formulon-wine-")
    unittest.addModuleCleanup(shutil.rmtree, scratch, True)
    PROGRAM_DIR = os.path.join(scratch, "zip")
    with zipfile.ZipFile(ZIP) as package:
        package.extractall(PROGRAM_DIR)

    first = Prefix(os.path.join(scratch, "prefix"), new_screen())
    shutil.copytree(first.path, os.path.join(scratch, "prefix-2x"), symlinks=True)
    second = Prefix(os.path.join(scratch, "prefix-2x"), new_screen())
    # The scale is set before the session the cases run in, which reads it as it starts, and
    # written out when the Wine session setting it ends.
    second.set_value(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", "192")
    second.run("wineserver", "--wait", timeout=PREFIX_WAIT)
    first.start()
    second.start()
    PREFIXES.update({1: first, 2: second})


def start(case, scale=1, *args):
    return Run(case, PREFIXES[scale], os.path.join(PROGRAM_DIR, "formulon.exe"), *args,
               cwd=PROGRAM_DIR)


def message_sections(text):
    """A message box's Ctrl+C text: title, texts and buttons, each between dashed lines."""
    return [part.strip() for part in re.split(r"^-+$", text, flags=re.M) if part.strip()]


class Window(unittest.TestCase):
    def test_named_and_sized_by_the_scale(self):
        keep = os.environ.get("FORMULON_WINE_SCREENSHOTS")
        for scale, picture in [(1, "screenshot-wine.png"), (2, "screenshot-wine-2x.png")]:
            with self.subTest(scale=f"{scale * 100} %"), start(self, scale) as program:
                window = program.main_window()
                self.assertEqual(program.screen.name(window), NAME)
                self.assertEqual(program.screen.size(window),
                                 (WINDOW[0] * scale, WINDOW[1] * scale))
                if keep:
                    # The picture, for the documents, once two grabs in a row agree.
                    last = [None]

                    def steady():
                        shown, last[0] = last[0], program.screen.pixels(window)
                        return shown is not None and shown == last[0]
                    wait_for("a steady picture", steady, timeout=WAIT)
                    os.makedirs(keep, exist_ok=True)
                    save_png(os.path.join(keep, picture), *last[0])
                    print(f"\n    screenshot: {os.path.join(keep, picture)}", file=sys.stderr)


class Calculation(unittest.TestCase):
    def test_result_copied_from_its_menu(self):
        # Typed as a user types: focus starts in «Введите X», Tab goes to «Введите Y» and then
        # to «Подсчитать», which space presses. Each result differs from the one before it, so
        # that what the clipboard holds after the copy cannot be what the case before left.
        for scale, x, y, s in [(1, "12", "-4", "320"), (1, "3", "1", "14"), (1, "0", "0", "0"),
                               (1, "1", "4", "-18"), (2, "12", "-4", "320")]:
            with self.subTest(scale=f"{scale * 100} %", x=x, y=y), \
                    start(self, scale) as program:
                window = program.main_window()
                program.type(x)
                program.key("Tab")
                program.type(y)
                program.key("Tab", "space")
                self.assertNotEqual(program.prefix.clipboard(), s)
                program.click(window, *centre("Label1", scale), button=3)
                menu = program.other_window()
                width, height = program.screen.size(menu)
                program.click(menu, width // 2, height // 2)  # its one item, «Копировать»
                self.assertEqual(settled(program.prefix.clipboard, s), s)
                self.assertFalse(program.ended())


class Endings(unittest.TestCase):
    def test_overflow_is_reported_then_ends_with_1(self):
        program = start(self)
        window = program.main_window()
        program.type("200")
        program.key("Tab")
        program.type("100")
        program.click(window, *centre("Command1", 1))
        message = program.other_window()
        self.assertEqual(program.screen.name(message), NAME)
        # A message box copies its title, texts and buttons on Ctrl+C.
        wanted = [NAME, "Ошибка выполнения: Переполнение.", "Программа будет закрыта."]
        self.assertNotEqual(message_sections(program.prefix.clipboard() or "")[:3], wanted)
        program.key("ctrl+c")
        self.assertEqual(settled(lambda: message_sections(program.prefix.clipboard() or "")[:3],
                                 wanted), wanted)
        self.assertFalse(program.ended())
        program.key("Return")
        self.assertEqual(program.exit_status(), 1)

    def test_the_user_ends_it_with_0(self):
        endings = {
            "«ВЫХОД»": lambda program: program.click(program.window, *centre("Command3", 1)),
            "Alt+F4": lambda program: program.key("alt+F4"),
            "the window manager's close":
                lambda program: program.screen.close_message(program.window),
        }
        for how, end in endings.items():
            with self.subTest(how), start(self) as program:
                program.main_window()
                end(program)
                self.assertEqual(program.exit_status(), 0)


class CommandLine(unittest.TestCase):
    def test_help_and_version_print_and_end_with_0(self):
        exe = os.path.join(PROGRAM_DIR, "formulon.exe")
        for argument, starts, whole in [("--version", VERSION, True), ("-v", VERSION, True),
                                        ("--help", USAGE, False), ("-h", USAGE, False)]:
            with self.subTest(argument):
                done = PREFIXES[1].wine(exe, argument, check=False)
                out = done.stdout.decode()
                self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
                if whole:
                    self.assertEqual(out, starts)
                else:
                    self.assertTrue(out.startswith(starts) and out.endswith("\n"), out)
                    self.assertNotIn("\r", out)

    def test_an_answer_that_cannot_be_written_says_so(self):
        exe = os.path.join(PROGRAM_DIR, "formulon.exe")
        for argument, answer in [("--version", "версию"), ("-v", "версию"),
                                 ("--help", "справку")]:
            with self.subTest(argument), open("/dev/full", "wb") as full:
                done = PREFIXES[1].wine(exe, argument, check=False, stdout=full)
                self.assertEqual((done.returncode, done.stderr.decode()), (
                    1, f"formulon: не удалось вывести {answer}: нет места на устройстве.\n"))



class FailedStart(unittest.TestCase):
    """A platform that cannot start: one Russian line and status 2. Qt's own English box, which
    waits for a click, never comes first."""
    LINE = "formulon: не удалось запустить платформу Qt «nonsense»."

    def environment(self):
        return dict(PREFIXES[1].env, WINEQT_QPA_PLATFORM="nonsense")

    def test_the_line_goes_to_standard_error(self):
        exe = os.path.join(PROGRAM_DIR, "formulon.exe")
        for how in ("a file", "a pipe"):
            with self.subTest(how), tempfile.TemporaryFile() as file:
                done = subprocess.run(["wine", exe], env=self.environment(),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=file if how == "a file" else subprocess.PIPE,
                                      timeout=WAIT)
                file.seek(0)
                err = (file.read() if how == "a file" else done.stderr).decode()
                self.assertEqual((done.returncode, err), (2, self.LINE + "\n"))

    def test_without_a_console_it_is_one_russian_box(self):
        # `start` gives the program no standard error and no console.
        exe = PREFIXES[1].wine("winepath", "-w", os.path.join(PROGRAM_DIR, "formulon.exe"))
        started = subprocess.Popen(["wine", "cmd", "/c", "start", "/wait",
                                    exe.stdout.decode().strip()], env=self.environment(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: started.poll() is None and started.kill())

        screen = PREFIXES[1].screen

        def shown(name):
            try:
                return screen.xdotool("search", "--onlyvisible", "--name", f"^{name}$").split()
            except subprocess.CalledProcessError:
                return []
        box = wait_for(f"the message box «{NAME}»", lambda: (shown(NAME) or [None])[0],
                       timeout=WAIT)
        # Qt's box is titled with the command's name. It would have come first, and waited.
        self.assertEqual(shown("formulon"), [], "Qt's own box is there too")
        screen.xdotool("windowfocus", "--sync", box)
        screen.xdotool("key", "--clearmodifiers", "Return")
        started.wait(timeout=WAIT)
        self.assertEqual(shown(NAME), [])

class Installer(unittest.TestCase):
    def test_installs_runs_and_uninstalls_without_a_trace(self):
        prefix = PREFIXES[1]
        folders = prefix.key(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer"
                             r"\Shell Folders")
        install = folders["Local AppData"] + r"\Programs\formulon"
        shortcut = prefix.unix(folders["Programs"] + "\\" + NAME + ".lnk")
        files_before = prefix.files()
        self.assertIsNone(prefix.key(UNINSTALL_KEY))

        self.assertEqual(prefix.wine(SETUP, "/S", check=False).returncode, 0)
        for name in ("formulon.exe", "LICENSE.txt", "uninstall.exe"):
            self.assertTrue(os.path.isfile(prefix.unix(install + "\\" + name)), name)
        self.assertEqual(shortcut_target(shortcut), install + r"\formulon.exe")
        entry = prefix.key(UNINSTALL_KEY)
        self.assertIsNotNone(entry, UNINSTALL_KEY)
        self.assertEqual((entry.get("DisplayName"), entry.get("InstallLocation"),
                          entry.get("QuietUninstallString")),
                         (NAME, install, f'"{install}\\uninstall.exe" /S'))

        program = Run(self, prefix, install + r"\formulon.exe")
        window = program.main_window()
        program.click(window, *centre("Command3", 1))
        self.assertEqual(program.exit_status(), 0)

        # What «Приложения и возможности» runs. The uninstaller copies itself to %TEMP%, starts
        # the copy and returns; the copy is done when the prefix's last process has ended.
        self.assertEqual(prefix.wine(install + r"\uninstall.exe", "/S",
                                     check=False).returncode, 0)
        prefix.settle()
        self.assertFalse(os.path.exists(prefix.unix(install)), os.listdir(prefix.unix(install))
                         if os.path.isdir(prefix.unix(install)) else install)
        self.assertFalse(os.path.exists(shortcut), shortcut)
        self.assertIsNone(prefix.key(UNINSTALL_KEY))
        # The copy cannot delete itself while it runs: it has its file and its folder deleted
        # at the next start of Windows, as an uninstaller made by NSIS does. It queues the
        # folder first, so that start leaves the folder, empty.
        prefix.run("wineboot", "--restart", timeout=PREFIX_WAIT)
        prefix.settle()
        temp = os.path.realpath(prefix.unix(
            prefix.wine("cmd", "/c", "echo %TEMP%").stdout.decode().strip()))
        # The user's own programs folder, which the installer makes where it is missing, is
        # shared with every other program installed for the user alone.
        shared = os.path.realpath(prefix.unix(folders["Local AppData"] + r"\Programs"))

        def ours(path):
            path = os.path.realpath(os.path.join(prefix.path, "drive_c", path))
            nsis_temp = os.path.dirname(path) == temp and \
                os.path.basename(path).startswith("~nsu") and os.path.isdir(path) and \
                not os.listdir(path)
            return path != shared and not nsis_temp
        self.assertEqual({path for path in prefix.files() - files_before if ours(path)}, set())

if __name__ == "__main__":
    if len(sys.argv) < 3 or not HELPER:
        sys.exit(__doc__)
    ZIP = os.path.abspath(sys.argv.pop(1))
    SETUP = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
