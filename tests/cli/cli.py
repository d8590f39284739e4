#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""cli.py tests the program's command line, its starts and its endings, run as a user runs it.

Usage: cli.py PATH/TO/formulon [unittest options]
"""
import atexit
import ctypes
import errno
import os
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from session import start_xvfb  # noqa: E402  (the X server as every end-to-end test starts it)

PROGRAM = None  # set from the command line
WAIT = 10.0     # seconds, and every wait is bounded by this
# A first paint that never comes is told from a slow one by this: on a machine loaded several
# times over its cores, Xvfb itself took more than WAIT to start. It costs nothing where the
# window paints.
PAINT_WAIT = 60.0
USAGE = "Использование: formulon [--help] [--version]\n"
# The version the build was made with, from the changelog through CMake.
VERSION = "Формулон №1 %s\n" % os.environ["FORMULON_VERSION"]
# A library that, preloaded, makes the toolkit's threads start late (late_threads.cpp).
LATE_THREADS = os.environ["FORMULON_LATE_THREADS"]
# RUNTIME is the program's own runtime folder, as a session's. Only its user may enter it.
RUNTIME = tempfile.mkdtemp()
atexit.register(shutil.rmtree, RUNTIME, True)


def bare_environment(**env):
    """A bare environment plus env (None removes a variable)."""
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": RUNTIME}
    base.update(env)
    return {name: value for name, value in base.items() if value is not None}


def run(arguments, limits=(), **env):
    """Runs the program with a bare environment plus env, under the given resource limits.
    Returns (status, stdout, stderr)."""
    def limit():
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    done = subprocess.run([PROGRAM, *arguments], env=bare_environment(**env),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT,
                          preexec_fn=limit)
    return done.returncode, done.stdout.decode(), done.stderr.decode(errors="replace")


def shell(redirections, arguments=(), **env):
    """Runs the program from a shell with the given redirections (">&- 2>&-"), capturing what
    is left open. Returns (status, stdout, stderr)."""
    done = subprocess.run(["/bin/sh", "-c", f'exec "$0" "$@" {redirections}', PROGRAM,
                           *arguments], env=bare_environment(**env), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=WAIT)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def window_appears(program, display):
    """Whether the program puts a window on the display before it ends or WAIT passes."""
    deadline = time.monotonic() + WAIT
    while program.poll() is None and time.monotonic() < deadline:
        if subprocess.run(["xdotool", "search", "--pid", str(program.pid)],
                          env=dict(os.environ, DISPLAY=display),
                          capture_output=True).returncode == 0:
            return True
        time.sleep(0.05)
    return False


def window_painted(program, display):
    """Whether a window of the program shows painted content, more colours than the bare
    server's root weave that an unpainted window shows through, before it ends or PAINT_WAIT
    passes.
    A window that is mapped and then waits for ever inside its first paint never does."""
    from Xlib import X, error
    from Xlib import display as xdisplay
    connection = xdisplay.Display(display)
    try:
        deadline = time.monotonic() + PAINT_WAIT
        while program.poll() is None and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(program.pid)], env=dict(os.environ, DISPLAY=display),
                                   capture_output=True, text=True).stdout.split()
            for window_id in found:
                window = connection.create_resource_object("window", int(window_id))
                try:
                    geometry = window.get_geometry()
                    pixels = window.get_image(0, 0, geometry.width, geometry.height,
                                              X.ZPixmap, 0xFFFFFFFF).data
                except error.XError:
                    continue  # gone or unmapped meanwhile
                if len({pixels[i:i + 4] for i in range(0, len(pixels), 4)}) > 8:
                    return True
            time.sleep(0.1)
        return False
    finally:
        connection.close()


LIBC = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS, MS_BIND, MS_REC, MS_PRIVATE = 0x20000, 0x1000, 0x4000, 0x40000


def libc_call(function, *arguments):
    if function(*arguments) != 0:
        number = ctypes.get_errno()
        raise OSError(number, os.strerror(number))


def in_own_mounts(binds):
    """A preexec_fn that puts the child into a mount namespace of its own. There the source of
    each (source, target) of binds is bound over its target, in turn. Nothing mounted there
    shows outside. The namespace's mounts are made private, or, where "/" is no mount point (a
    chroot), they are as private as own_mounts_refused() has found them."""
    def enter():
        libc_call(LIBC.unshare, CLONE_NEWNS)
        try:
            libc_call(LIBC.mount, None, b"/", None, ctypes.c_ulong(MS_REC | MS_PRIVATE), None)
        except OSError as error:
            if error.errno != errno.EINVAL:
                raise
        for source, target in binds:
            libc_call(LIBC.mount, os.fsencode(source), os.fsencode(target), None,
                      ctypes.c_ulong(MS_BIND), None)
    return enter


def own_mounts_refused():
    """Why a process cannot be given mounts of its own here, or None."""
    try:
        subprocess.run(["/bin/true"], preexec_fn=in_own_mounts([]), check=True, timeout=WAIT)
    except subprocess.SubprocessError:
        return "no mount namespace of its own can be made here (that takes root)"
    with open("/proc/self/mountinfo", encoding="utf-8") as mounts:
        # Each mount's point, then its optional fields (up to " - "), "shared:N" among them.
        found = [line.split(" - ")[0].split() for line in mounts]
    if "/" not in (fields[4] for fields in found) and \
            any(field.startswith("shared:") for fields in found for field in fields[6:]):
        return "a chroot whose mounts are shared: what is bound in it would show outside"
    return None


def descriptors(pid, numbers):
    """What each of the process's descriptors of those numbers is open on, as a path,
    "socket:[N]" ..., or None. They are read once each is /dev/null, one is a socket, or WAIT
    has passed. While the program starts, descriptor 2 holds back what is written to it, then
    it is given back."""
    deadline = time.monotonic() + WAIT
    while True:
        found = {}
        for number in numbers:
            try:
                found[number] = os.readlink(f"/proc/{pid}/fd/{number}")
            except FileNotFoundError:
                found[number] = None
        if time.monotonic() > deadline or all(found[n] == "/dev/null" for n in numbers) or \
                any((found[n] or "").startswith("socket:") for n in numbers):
            return found
        time.sleep(0.05)


def cookie(path, display, value):
    subprocess.run(["xauth", "-q", "-f", path, "add", display, ".", value], check=True,
                   capture_output=True)


class CommandLine(unittest.TestCase):
    def test_answers_without_a_display(self):
        cases = [  # arguments, what standard output starts with
            (["--help"], USAGE),
            (["-h"], USAGE),
            (["--version"], VERSION),
            (["-v"], VERSION),
            (["--version", "--help"], USAGE),
            (["-v", "-h"], USAGE),
            (["-platform", "offscreen", "--version"], VERSION),
            (["--no-such-option", "--help"], USAGE),
            ([b"-\xff\xfe", "--version"], VERSION),
            (["x"] * 10000 + ["--help"], USAGE),
        ]
        for arguments, starts in cases:
            with self.subTest(arguments=arguments[:3]):
                status, out, err = run(arguments)  # no DISPLAY at all
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith(starts), out)
        status, out, _ = run(["--help"])
        self.assertIn("--version", out)

    def test_every_other_argument_opens_the_window(self):
        # Only the four words are options. Qt's own options, clusters, values, other words with
        # one dash and whatever follows "--" are ignored.
        cases = [["-reverse"], ["-visual", "TrueColor"], ["-stylesheet", "a.qss"],
                 ["-platformtheme", "gtk3"], ["-platformpluginpath", "/x"], ["-hv"], ["-vh"],
                 ["-version"], ["-help"], ["--help=x"], ["--hel"], ["--", "--help"],
                 [b"-\xff"], ["x"] * 10000]
        xvfb = start_xvfb()
        try:
            for arguments in cases:
                with self.subTest(arguments=arguments[:3]):
                    program = subprocess.Popen(
                        [PROGRAM, *arguments], env=bare_environment(DISPLAY=xvfb.display),
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL)
                    appeared = window_appears(program, xvfb.display)
                    program.terminate()
                    out, _ = program.communicate(timeout=WAIT)
                    self.assertTrue(appeared, "the window did not appear")
                    self.assertEqual(out, b"")
        finally:
            xvfb.stop()

    def test_an_answer_that_cannot_be_written_says_so(self):
        cases = [  # arguments, redirections, the line on standard error (None when it is closed)
            (["--version"], ">/dev/full", "версию: нет места на устройстве"),
            (["--help"], ">/dev/full", "справку: нет места на устройстве"),
            (["--help"], ">&-", "справку: стандартный вывод закрыт"),
            (["-v"], ">&- 2>&-", None),
        ]
        for arguments, redirections, line in cases:
            with self.subTest(arguments=arguments, redirections=redirections):
                status, _, err = shell(redirections, arguments)
                self.assertEqual(status, 1, err)
                if line is not None:
                    self.assertEqual(err, f"formulon: не удалось вывести {line}.\n")

    def test_no_display_is_one_russian_line_and_status_2(self):
        cases = [  # environment, the line on standard error after "formulon: "
            ({}, "не удалось открыть дисплей X11: переменная DISPLAY не задана"),
            ({"DISPLAY": ":97"}, "не удалось открыть дисплей X11 «:97»"),
            # Qt's own options and any other argument are ignored, even an offscreen platform.
            ({"DISPLAY": ":97", "ARGS": "-platform offscreen --fullscreen"},
             "не удалось открыть дисплей X11 «:97»"),
            ({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "formulon-none"},
             "не удалось открыть дисплей Wayland «formulon-none»"),
            # Invalid UTF-8 and control characters are not copied into the line.
            ({"DISPLAY": b":9\xff\x1b"}, "не удалось открыть дисплей X11 «:9\ufffd\ufffd»"),
            # Two platforms that are no display, one that starts without a screen and one that
            # is not there.
            ({"QT_QPA_PLATFORM": "linuxfb:fb=/formulon-none"},
             "не удалось запустить платформу Qt «linuxfb»: нет экрана"),
            ({"QT_QPA_PLATFORM": "formulon-none"},
             "не удалось запустить платформу Qt «formulon-none»"),
        ]
        for env, line in cases:
            with self.subTest(env=env):
                arguments = env.pop("ARGS", "").split()
                status, out, err = run(arguments, **env)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(err, f"formulon: {line}.\n")
        # A line longer than the 1,024 bytes it is made in is cut where they are full.
        display = ":" + "9" * 3000
        status, _, err = run([], DISPLAY=display)
        self.assertEqual(status, 2, err[:200])
        self.assertEqual(err.encode(),
                         f"formulon: не удалось открыть дисплей X11 «{display}»".encode()[:1024])

    def test_a_refused_display_is_one_line_unless_the_toolkit_is_asked(self):
        with tempfile.TemporaryDirectory() as scratch:
            server = os.path.join(scratch, "server")
            cookie(server, ":0", "0123456789abcdef0123456789abcdef")
            xvfb = start_xvfb(auth=server)
            wrong = os.path.join(scratch, "wrong")
            cookie(wrong, xvfb.display, "fedcba9876543210fedcba9876543210")
            line = f"formulon: не удалось открыть дисплей X11 «{xvfb.display}».\n"
            cases = [  # environment, whether the toolkit's and Xlib's lines come first
                ({"XAUTHORITY": os.path.join(scratch, "none")}, False),
                ({"XAUTHORITY": wrong}, False),
                ({"XAUTHORITY": wrong, "QT_DEBUG_PLUGINS": "1"}, True),
            ]
            try:
                for env, toolkit in cases:
                    with self.subTest(env=env):
                        status, _, err = run([], DISPLAY=xvfb.display, **env)
                        self.assertEqual(status, 2, err)
                        self.assertTrue(err.endswith(line), err)
                        self.assertEqual(err != line, toolkit, err)
            finally:
                xvfb.stop()

    def test_lack_of_descriptors_or_memory_is_named(self):
        # Below a limit Qt gives up at some step of its start, or the window comes up. Either
        # way there is no abort and no wait for ever. There is one line naming what was short,
        # or the window, painted.
        if b"libasan" in subprocess.run(["ldd", PROGRAM], capture_output=True).stdout:
            self.skipTest("the sanitizers reserve terabytes of address space, and UBSan's "
                          "check of a dynamic type takes a pipe")
        # The line names the soft limit, the one that stops the program, also below a higher
        # hard one (this process's own, which a child may keep). On a loaded machine the
        # toolkit's threads take their descriptors late, after the program has counted what is
        # left: late_threads makes every start so.
        higher = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        limits = [(resource.RLIMIT_NOFILE, count, hard, env) for count in range(4, 16)
                  for hard in sorted({count, max(count, higher)})
                  for env in ({}, {"LD_PRELOAD": LATE_THREADS})]
        answers = self.smallest_address_space_main_runs_in()
        # Qt's platform plugin needs more than the next megabytes. Memory can run out while the
        # toolkit is passing a message on, and the toolkit's own lines, when asked for, need
        # memory too. Further up the platform starts and one of the toolkit's threads cannot.
        space = [(answers + step * 2**20, env) for step in range(6)
                 for env in ({}, {"QT_DEBUG_PLUGINS": "1"})]
        space += [(answers + step * 2**20, {}) for step in range(8, 80, 8)]
        limits += [(resource.RLIMIT_AS, value, value, env) for value, env in space]
        xvfb = start_xvfb()
        try:
            for which, value, hard, env in limits:
                with self.subTest(limit=which, value=value, hard=hard, env=env):
                    program = subprocess.Popen(
                        [PROGRAM], env=bare_environment(DISPLAY=xvfb.display, **env),
                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                        preexec_fn=lambda: resource.setrlimit(which, (value, hard)))
                    if window_appears(program, xvfb.display):
                        painted = window_painted(program, xvfb.display)
                        time.sleep(1.5)  # the start, a second after the first paint
                        program.terminate()
                        if program.poll() is None or program.returncode == -15:
                            self.assertTrue(painted, "the window came up and never painted")
                    _, err = program.communicate(timeout=WAIT)
                    err = err.decode()
                    if program.returncode == -15:
                        continue  # the window came up and stayed
                    self.assertEqual(program.returncode, 2, err)
                    short = (rf"файловых дескрипторов \(предел — {value}\)"
                             if which == resource.RLIMIT_NOFILE else "памяти")
                    toolkit = "QT_DEBUG_PLUGINS" in env
                    self.assertRegex(err, rf"{'' if toolkit else '^'}formulon: [^\n]*: "
                                          rf"не хватает {short}\.\n\Z")
        finally:
            xvfb.stop()

    def smallest_address_space_main_runs_in(self):
        """The least address space, to a megabyte, in which the program answers --version.
        Below it the dynamic loader or the libraries' static initialisers fail, before any code
        of the program's runs."""
        def answers(megabytes):
            status, out, _ = run(["--version"], limits=[(resource.RLIMIT_AS, megabytes * 2**20)])
            return (status, out) == (0, VERSION)
        low, high = 1, 4096
        self.assertTrue(answers(high))
        while high - low > 1:
            middle = (low + high) // 2
            low, high = (low, middle) if answers(middle) else (middle, high)
        return high * 2**20

    def test_the_window_opens_with_closed_streams_and_a_lost_display_ends_with_2(self):
        shared = tempfile.mkdtemp()
        os.chmod(shared, 0o777)  # Qt warns about a runtime folder others can write to
        self.addCleanup(shutil.rmtree, shared)
        cases = [  # redirections, environment, whether standard error holds just the line
            ("", {}, True),
            ("2>&-", {"XDG_RUNTIME_DIR": shared}, None),
            ("<&- >&- 2>&-", {}, None),
            ("", {"XDG_RUNTIME_DIR": shared}, False),
        ]
        closing = {"<&-": 0, ">&-": 1, "2>&-": 2}
        for redirections, env, alone in cases:
            with self.subTest(redirections=redirections, env=env):
                xvfb = start_xvfb()
                try:
                    program = subprocess.Popen(
                        ["/bin/sh", "-c", f'exec "$0" {redirections}', PROGRAM],
                        env=bare_environment(DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb",
                                             **env),
                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    appeared = window_appears(program, xvfb.display)
                    # What the shell closed is /dev/null while the window is up, and so never
                    # the display's connection or another file of the program's.
                    closed = [closing[word] for word in redirections.split()]
                    opened = descriptors(program.pid, closed) if appeared else {}
                finally:
                    xvfb.stop()
                _, err = program.communicate(timeout=WAIT)
                self.assertTrue(appeared, f"no window; {program.returncode}: {err.decode()}")
                self.assertEqual(opened, {number: "/dev/null" for number in closed},
                                 "a closed standard stream is not on /dev/null")
                self.assertEqual(program.returncode, 2)
                line = f"formulon: соединение с дисплеем X11 «{xvfb.display}» потеряно.\n"
                if alone is not None:
                    self.assertTrue(err.decode().endswith(line), err)
                if alone:
                    self.assertEqual(err.decode(), line)

    def test_messages_held_at_start_come_as_they_came(self):
        # The Wayland platform fails first, without a compositor. Its messages are held while
        # the display opens and passed on once the window is up, in the toolkit's own form.
        xvfb = start_xvfb()
        try:
            program = subprocess.Popen(
                [PROGRAM], env=bare_environment(DISPLAY=xvfb.display,
                                                QT_QPA_PLATFORM="wayland;xcb"),
                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
            appeared = window_appears(program, xvfb.display)
            time.sleep(1.5)  # the start, a second after the first paint
            program.terminate()
            _, err = program.communicate(timeout=WAIT)
        finally:
            xvfb.stop()
        self.assertTrue(appeared, "the window did not appear")
        lines = err.decode().splitlines()
        self.assertNotEqual(lines, [])
        self.assertEqual([line for line in lines if line.startswith(":")], [])

    def test_no_session_bus_is_not_waited_for(self):
        # Without a session bus, and with DISPLAY set, libdbus would launch one. It runs
        # /usr/bin/dbus-launch by that path, and only where that is missing the first one on
        # PATH. The program runs where /usr/bin holds nothing but a dbus-launch that notes it
        # was run. (/bin is a link to /usr/bin on Debian. The real folder is bound beside it,
        # as real_bin, for the stand-in's shell.)
        refused = own_mounts_refused()
        if refused:
            self.skipTest(refused)
        with tempfile.TemporaryDirectory() as scratch:
            launched = os.path.join(scratch, "launched")
            real_bin = os.path.join(scratch, "real-bin")
            fake_bin = os.path.join(scratch, "fake-bin")
            os.mkdir(real_bin)
            os.mkdir(fake_bin)
            fake = os.path.join(fake_bin, "dbus-launch")
            with open(fake, "w") as script:
                script.write(f"#!{real_bin}/sh\necho \"$*\" >>{launched}\nexit 1\n")
            os.chmod(fake, stat.S_IRWXU)
            own_mounts = in_own_mounts([("/usr/bin", real_bin), (fake_bin, "/usr/bin")])
            xvfb = start_xvfb()
            try:
                env = bare_environment(DISPLAY=xvfb.display, HOME="/nonexistent",
                                       XDG_RUNTIME_DIR=scratch)
                # dbus-send shows that the stand-in is where libdbus looks. It asks for the
                # session bus as any client of libdbus does, and so makes the stand-in run.
                subprocess.run([os.path.join(real_bin, "dbus-send"), "--session", "--dest=x.y",
                                "/", "x.y.z"], env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=WAIT, preexec_fn=own_mounts)
                self.assertTrue(os.path.exists(launched),
                                "libdbus did not run /usr/bin/dbus-launch for dbus-send")
                os.remove(launched)
                # The program is executed by its absolute path, which is not in /usr/bin.
                program = subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, preexec_fn=own_mounts)
                appeared = window_appears(program, xvfb.display)
                program.terminate()
                program.wait(timeout=WAIT)
            finally:
                xvfb.stop()
            self.assertTrue(appeared, "the window did not appear")
            self.assertFalse(os.path.exists(launched), "a session bus was launched")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
