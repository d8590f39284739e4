#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The private sessions formulon is tested in. A Session is a runtime folder and a D-Bus session
bus with the accessibility bus switched on. As asked for, it adds an X server (Xvfb, the
default), a window manager on it (openbox) and a screen reader on it (Orca). It can instead add
a Wayland compositor (weston's headless backend) in place of the X server, with no DISPLAY at
all. None of it meets the user's own desktop, nor another session of the same user: Orca runs
in a PID namespace of its own, Xvfb picks a free display, and weston's socket is in the
session's own runtime folder.

The X server is started by start_xvfb() alone, which other tests and shell scripts share:

    session.py xvfb [--screen WxHxD]
        prints the display (":N") on a line once the server accepts clients, and keeps it up
        until sent SIGTERM, SIGINT or SIGHUP (status 0), or until the server ends (status 1)
    session.py xvfb [--screen WxHxD] -- COMMAND [ARG...]
        runs the command with DISPLAY set and none of USERS_DESKTOP, stops the server, and ends
        with the command's status
"""
import argparse
import contextlib
import functools
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty

WAIT = 10.0  # seconds, and every wait below is bounded by this
SCREEN = "640x480x24"
ORCA_START = 30.0  # seconds for Orca to start listening, as a first start reads its Python modules
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\{.*\})?\s*$")  # then the voice, if any
# What leads a program to the user's own desktop: its Wayland display, its accessibility bus
# (which Qt and the accessibility library try before the session bus's), and the session type
# that has Qt try Wayland first. On it the user's own screen reader would speak the test's
# windows.
USERS_DESKTOP = ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "AT_SPI_BUS_ADDRESS", "XDG_SESSION_TYPE")
# What the user's desktop asks of the window's look, which a private session asks only where a
# test says so.
USERS_LOOKS = ("XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "QT_QPA_PLATFORMTHEME",
               "QT_STYLE_OVERRIDE", "QT_WAYLAND_DECORATION", "GTK_THEME")


def wait_for(what, probe, timeout=WAIT, expected=()):
    """Polls probe() until it returns something truthy, and fails after the timeout. An
    exception of one of the expected types, which the probe raises while what it looks at is not
    there yet, counts as a falsy value. Any other, a mistake in the probe among them, ends the
    wait at once."""
    deadline = time.monotonic() + timeout
    raised = None
    while True:
        try:
            value, raised = probe(), None
        except expected as error:
            value, raised = None, error
        if value:
            return value
        if time.monotonic() > deadline:
            last = f"; its last try raised {raised!r}" if raised is not None else ""
            raise AssertionError(f"timed out waiting for {what}{last}")
        time.sleep(0.05)


def stop(process):
    if process.poll() is None:
        process.terminate()
    process.wait(timeout=WAIT)


class Xvfb:
    """A running Xvfb, with its process and the display name (":N") its clients connect to."""

    def __init__(self, process, display):
        self.process = process
        self.display = display

    def stop(self):
        stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def start_xvfb(screen=SCREEN, timeout=WAIT, auth=None):
    """Starts Xvfb on a display number it picks itself, listening on no TCP port and kept as it
    is when its last client leaves (a desktop's server outlives its clients). With `auth`, a
    cookie file, the server admits only the clients that present its cookie. Returns once the
    server accepts clients."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset", *(["-auth", auth] if auth else [])], pass_fds=[write_end],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + timeout
    try:
        # The server writes its number once it is ready, then a newline.
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], max(0, deadline - time.monotonic()))[0]:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb exited")
            number += chunk
    except BaseException:
        stop(process)
        raise
    finally:
        os.close(read_end)
    return Xvfb(process, ":" + number.decode().strip())


# Orca will not start while `pgrep -u UID -x orca` finds another Orca of the same user, the
# user's own among them. A PID namespace of its own, with a /proc of its own, shows it none.
# A user that is not root makes one inside a user namespace, where it is mapped to itself:
# the buses and the X server then see the same user as outside. In a plain chroot, whose root
# is no mount point, the /proc of its own cannot be made private until private-root.sh has
# made the root one, which root alone can; no user namespace can be made there at all.
PRIVATE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                            "private-root.sh")
OWN_PROCESSES = [
    ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"],
    ["unshare", "--map-current-user", "--pid", "--fork", "--mount-proc", "--kill-child"],
    ["bash", PRIVATE_ROOT, "unshare", "--pid", "--fork", "--mount-proc", "--kill-child"],
]
REFUSED = ("no PID namespace of its own can be made here (unshare --pid, or unshare "
           "--map-current-user --pid where not root, or in a chroot whose root is no mount "
           "point scripts/private-root.sh as root), and Orca would not start beside another "
           "Orca of the same user")
ALONE = "import os, sys; sys.exit([p for p in os.listdir('/proc') if p.isdigit()] != ['1'])"


@functools.cache
def own_processes():
    """The command that runs a program in a PID namespace of its own, where it sees no process
    but its own and its children, as a list to put before the program's. None where no such
    namespace can be made here."""
    for prefix in OWN_PROCESSES:
        try:
            subprocess.run([*prefix, sys.executable, "-c", ALONE], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=WAIT, check=True)
        except (OSError, subprocess.SubprocessError):
            continue
        return prefix
    return None


def own_home(env, home):
    """env with a home of its own, and the XDG folders in it, for a program that writes there
    or reads its settings from there."""
    env = dict(env, HOME=home)
    for name in ("CONFIG", "DATA", "CACHE", "STATE"):
        env[f"XDG_{name}_HOME"] = os.path.join(home, name.lower())
    return env


class ScreenReader:
    """Orca on the session's buses, with a home and settings of its own, in a PID namespace of
    its own (own_processes()). Its debug log is read as it is written, and utterances() returns
    what Orca has said so far."""

    def __init__(self, env):
        if shutil.which("orca", path=env.get("PATH")) is None:
            raise AssertionError("orca is not installed (bash scripts/deps.sh test installs it)")
        alone = own_processes()
        if alone is None:
            raise AssertionError(REFUSED)
        self.home = tempfile.TemporaryDirectory()
        env = own_home(env, self.home.name)
        # Orca gets no speech server. None listens at SPEECHD_ADDRESS, and none may be started
        # from SPEECHD_CMD.
        env["SPEECHD_ADDRESS"] = "unix_socket:" + os.path.join(self.home.name, "no-speechd")
        env["SPEECHD_CMD"] = os.path.join(self.home.name, "no-speech-dispatcher")
        # Orca writes its log through Python's buffered files. A terminal (the pty opened here)
        # makes the log line-buffered, so every line arrives as it is written.
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.process = subprocess.Popen(
            [*alone, "orca", "--debug-file", os.ttyname(self.slave),
             "--user-prefs", os.path.join(self.home.name, "orca")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, start_new_session=True)
        try:
            wait_for("Orca to start listening", self._listening, timeout=ORCA_START)
        except AssertionError:
            self.close()
            raise
        if self.process.poll() is not None:
            output = self.process.stdout.read().decode(errors="replace").strip()
            self.close()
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
            # Orca's own shutdown can hang once the session bus it talks to is gone. Orca is
            # the first process of its namespace, and what it started ends with it. Killed
            # alone, it is reaped by unshare, which then ends. Killed together, it would be
            # left to the system's init to reap, and a zombie named orca stops another Orca
            # of the user from starting for as long as it stays.
            unshare = self.process.pid
            with contextlib.suppress(FileNotFoundError, ProcessLookupError), \
                    open(f"/proc/{unshare}/task/{unshare}/children", encoding="ascii") as found:
                for child in found.read().split():
                    os.kill(int(child), signal.SIGKILL)  # one child, the namespace's first
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                os.killpg(unshare, signal.SIGKILL)
        self.process.wait(timeout=WAIT)
        self.process.stdout.close()
        os.close(self.slave)
        os.close(self.master)
        self.reader.join(timeout=WAIT)
        self.home.cleanup()


def headless_backend():
    """weston 10 (Debian 12) names its backends by module file. Newer ones also name them by
    short name, and list only those in their help."""
    usage = subprocess.run(["weston", "--help"], capture_output=True, text=True, timeout=WAIT)
    return "headless-backend.so" if "headless-backend.so" in usage.stdout + usage.stderr \
        else "headless"


class Session:
    """A private session. Session.env is the environment a program started in it gets. A
    Session is closed in the reverse of the order it was started in, also when starting it fails
    part way.

    wayland: weston and Qt's wayland platform instead of an X server, so that the program
        cannot fall back to X.
    window_manager: Debian's openbox in its default configuration managing the X screen.
    screen_reader: Orca listening on the accessibility bus (self.reader).

    A process reads the accessibility tree of one session only. The accessibility library
    (self.atspi) stays on the first bus it connects to."""

    WAYLAND_SOCKET = "wayland-formulon"

    def __init__(self, wayland=False, window_manager=False, screen_reader=False):
        if wayland and (window_manager or screen_reader):
            raise ValueError("openbox and Orca need the X server a Wayland session has not")
        self._started = contextlib.ExitStack()
        try:
            self._start(wayland, window_manager, screen_reader)
        except BaseException:
            self.close()
            raise

    def _start(self, wayland, window_manager, screen_reader):
        runtime_dir = self._started.enter_context(tempfile.TemporaryDirectory())
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
        for name in ("DISPLAY", *USERS_DESKTOP, *USERS_LOOKS, "QT_QPA_PLATFORM", "LC_ALL",
                     "LANGUAGE", "QT_SCALE_FACTOR"):
            self.env.pop(name, None)
        self.env["LANG"] = "C.UTF-8"
        if not wayland:
            self.env["DISPLAY"] = self._started.enter_context(start_xvfb()).display
        self._start_bus()
        if window_manager:
            self._start_openbox()
        if wayland:
            self._start_weston()
        # pyatspi reads what it connects to from this process's environment.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                     "AT_SPI_BUS_ADDRESS"):
            if name in self.env:
                os.environ[name] = self.env[name]
            else:
                os.environ.pop(name, None)
        import pyatspi
        self.atspi = pyatspi
        if screen_reader:
            self.reader = ScreenReader(self.env)
            self._started.callback(self.reader.close)

    def _start_bus(self):
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.env, capture_output=True, text=True,
                             timeout=WAIT, check=True)
        address, pid = bus.stdout.split()
        self._started.callback(self._end_bus, int(pid))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # Setting org.a11y.Status IsEnabled is what a screen reader does on start. It asks every
        # toolkit to expose its widgets.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                       env=self.env, capture_output=True, timeout=WAIT, check=True)

    @staticmethod
    def _end_bus(pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass

    def _spawn(self, args, **options):
        """A process that the session stops when it closes."""
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, **options)
        self._started.callback(stop, process)
        return process

    def _start_openbox(self):
        from Xlib import display
        home = self._started.enter_context(tempfile.TemporaryDirectory())
        openbox = self._spawn(["openbox", "--sm-disable"], env=own_home(self.env, home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        x = display.Display(self.env["DISPLAY"])
        try:
            check = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
            wait_for("openbox to manage the screen", lambda: openbox.poll() is None and
                     x.screen().root.get_full_property(check, 0) is not None)
        finally:
            x.close()

    def _start_weston(self):
        log = self._started.enter_context(tempfile.TemporaryFile())
        weston = self._spawn(
            ["weston", "--backend=" + headless_backend(), "--socket=" + self.WAYLAND_SOCKET,
             "--idle-time=0", "--no-config"], env=self.env, stdout=log, stderr=subprocess.STDOUT)
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], self.WAYLAND_SOCKET)
        wait_for("weston's socket", lambda: weston.poll() is not None or os.path.exists(path))
        if weston.poll() is not None:
            log.seek(0)
            raise RuntimeError("weston ended:\n" + log.read().decode(errors="replace"))
        self.env.update(WAYLAND_DISPLAY=self.WAYLAND_SOCKET, QT_QPA_PLATFORM="wayland")

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=WAIT, check=True).stdout

    def close(self):
        self._started.close()


def serve_xvfb(screen, command):
    """The shell's side of start_xvfb(). See the module's help."""
    def end(signum, _):
        raise SystemExit(0 if not command else 128 + signum)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, end)
    with start_xvfb(screen) as xvfb:
        if command:
            env = {name: value for name, value in os.environ.items() if name not in USERS_DESKTOP}
            status = subprocess.run(command, env=dict(env, DISPLAY=xvfb.display)).returncode
            return 128 - status if status < 0 else status  # killed by a signal, as a shell says it
        print(xvfb.display, flush=True)
        xvfb.process.wait()  # a signal's handler ends the wait with SystemExit
        print("session.py: Xvfb ended", file=sys.stderr)
        return 1


def main(argv):
    parser = argparse.ArgumentParser(
        prog="session.py", description="Starts the test's X server for a shell script.",
        epilog="See the module's help (pydoc3 session) for the statuses.")
    commands = parser.add_subparsers(dest="what", required=True)
    xvfb = commands.add_parser("xvfb", help="a private Xvfb")
    xvfb.add_argument("--screen", default=SCREEN, help=f"WIDTHxHEIGHTxDEPTH (default {SCREEN})")
    xvfb.add_argument("command", nargs=argparse.REMAINDER,
                      help="-- COMMAND [ARG...] to run with DISPLAY set")
    arguments = parser.parse_args(argv)
    command = arguments.command
    if command and command[0] == "--":
        command.pop(0)
    return serve_xvfb(arguments.screen, command)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
