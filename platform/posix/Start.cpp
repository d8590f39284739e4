// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX side of the guarded start in platform/Start.cpp: standard error held in a memory
// file, the exit after a lost X11 display, and the probes of descriptors, memory and displays.
#include "platform/Guard.h"
#include "platform/Output.h"
#include "platform/posix/WriteAll.h"

#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform::guard {

namespace {

// While standard error is held, descriptor 2 is the memory file `held` and `userError` is the
// standard error the user gave. WatchStart() and StopWatchingStart() change them, under the start's
// output lock.
int held = -1;
int userError = -1;

void Close(int descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

// Qt before 6.11 calls exit(1) from inside the event loop when the X11 display goes away.
// That is the only way the process can end while the application object is there, since
// each of the program's own endings destroys it first. Qt 6.11 ends the event loop instead,
// which GuardedApplication::Run() checks.
void OnExit() {
    const Phase phase = CurrentPhase();
    if (phase == Phase::MakingWindow || phase == Phase::Running) {
        ExitFor(Trouble::DisplayLost, {});
    }
}

// A connection to the socket is as far as libwayland-client gets before it speaks the
// protocol.
bool CanConnectWayland(const QByteArray& display) {
    QByteArray path = display.isEmpty() ? QByteArray("wayland-0") : display;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return false;
        }
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof(address.sun_path))) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        socket >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    Close(socket);
    return connected;
}

// What the memory file holds goes to the user's standard error.
void PassOnHeld() {
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t read; (read = pread(held, chunk, sizeof chunk, offset)) > 0; offset += read) {
        WriteAll(userError, {chunk, size_t(read)});
    }
}

} // namespace

QByteArray DefaultPlatform() {
    return {};
}

// Descriptor 2 becomes a memory file, so that what libraries such as Xlib write themselves
// is held too. Where the two descriptors for that cannot be had, the toolkit, which needs
// more, cannot start.
bool WatchStart() {
    userError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int file = userError < 0 ? -1 : memfd_create("formulon-held-stderr", MFD_CLOEXEC);
    if (file >= 0 && dup2(file, STDERR_FILENO) >= 0) {
        held = file;
    } else {
        const bool noDescriptor = errno == EMFILE;
        Close(file);
        Close(userError);
        userError = -1;
        if (noDescriptor) {
            return false;
        }
    }
    static const bool watching = std::atexit(OnExit) == 0;
    static_cast<void>(watching);
    return true;
}

void StopWatchingStart() {
    if (held < 0) {
        return;
    }
    PassOnHeld();
    dup2(userError, STDERR_FILENO);
    close(userError);
    close(held);
    held = -1;
}

void WriteLastLine(bool passOn, std::string_view line) {
    if (held < 0) {
        WriteToStandardError(line);
        return;
    }
    if (passOn) {
        PassOnHeld();
    }
    WriteAll(userError, line);
}

bool DisplayBroken() {
    const Phase phase = CurrentPhase();
    const auto* x11 = phase == Phase::MakingWindow || phase == Phase::Running
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr && xcb_connection_has_error(x11->connection()) != 0;
}

bool CanReachDisplay(const QByteArray& platform, const StartRequest& request) {
    if (!platform.startsWith("xcb")) {
        return CanConnectWayland(request.waylandDisplay);
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

// A pipe's two descriptors, the fewest the window's first paint needs: the raster engine's
// threads take one each for their event loops. With fewer, the window would come up only to
// end. Threads of the toolkit that start late can still take the last ones; their failure ends
// with the same line a moment later.
ShortageFound FindShortage() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) == 0) {
        close(pipe[0]);
        close(pipe[1]);
    } else if (errno == EMFILE) {
        return {Shortage::Descriptors, limit.rlim_cur};
    } else if (errno == ENFILE) {
        return {Shortage::SystemDescriptors, limit.rlim_cur};
    }
    constexpr size_t probe = size_t(64) << 20;
    void* space =
        mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) {
        return {Shortage::Memory, limit.rlim_cur};
    }
    munmap(space, probe);
    return {Shortage::Nothing, limit.rlim_cur};
}

} // namespace platform::guard
