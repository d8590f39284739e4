// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX side of the guarded start in platform/Start.cpp: standard error held in a memory
// file, the line written to the user's standard error, the exit after a lost X11 display, and
// the probes.
#include "platform/Guard.h"

#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform::guard {

namespace {

// While standard error is held, descriptor 2 is the memory file `held` and `userError` is the
// standard error the user gave. The start changes and reads them under its output lock.
int held = -1;
int userError = -1;

void Close(int descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

// Allocates nothing, for it runs where no memory may be left.
void WriteAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(size_t(written));
    }
}

// The toolkit calls exit(1) from inside the event loop when the X11 display goes away. That
// is the only way the process can end while the application object is there, since each of
// the program's own endings destroys it first.
void OnExit() {
    if (CurrentPhase() == Phase::Checked) {
        Fail(Trouble::DisplayLost, Shortage::Nothing);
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

} // namespace

QByteArray DefaultPlatform() {
    return {};
}

// Descriptor 2 becomes a memory file, so that what libraries such as Xlib write themselves
// is held too. Where the two descriptors for that cannot be had, the toolkit, which needs
// more, cannot start.
bool HoldStandardError() {
    userError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int file = userError < 0 ? -1 : memfd_create("formulon-held-stderr", MFD_CLOEXEC);
    if (file >= 0 && dup2(file, STDERR_FILENO) >= 0) {
        held = file;
        return true;
    }
    const bool noDescriptor = errno == EMFILE;
    Close(file);
    Close(userError);
    userError = -1;
    return !noDescriptor;
}

void ReleaseStandardError() {
    if (held < 0) {
        return;
    }
    dup2(userError, STDERR_FILENO);
    close(userError);
    // A standard error that is a closed pipe takes nothing, and ends nothing with SIGPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t read; (read = pread(held, chunk, sizeof chunk, offset)) > 0; offset += read) {
        WriteAll(STDERR_FILENO, {chunk, size_t(read)});
    }
    std::signal(SIGPIPE, previous);
    close(held);
    held = -1;
}

// A standard error that is a closed pipe ends the process with the start's status, not SIGPIPE.
void ShowLine(std::string_view program, std::string_view what) {
    std::signal(SIGPIPE, SIG_IGN);
    const int error = held >= 0 ? userError : STDERR_FILENO;
    for (const std::string_view part :
         {program, std::string_view(": "), what, std::string_view(".\n")}) {
        WriteAll(error, part);
    }
}

void Watch() {
    static const bool registered = std::atexit(OnExit) == 0;
    static_cast<void>(registered);
}

bool DisplayBroken() {
    const auto* x11 = CurrentPhase() == Phase::Checked
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr && xcb_connection_has_error(x11->connection()) != 0;
}

bool CanReachDisplay(const QByteArray& platform, const Asked& asked) {
    if (!platform.startsWith("xcb")) {
        return CanConnectWayland(asked.waylandDisplay);
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

unsigned long long DescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

// What the process is short of, found by asking for it: a pipe's two descriptors, and as much
// address space as loading a platform plugin with its libraries maps.
Shortage FindShortage() {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) == 0) {
        close(pipe[0]);
        close(pipe[1]);
    } else if (errno == EMFILE) {
        return Shortage::Descriptors;
    } else if (errno == ENFILE) {
        return Shortage::SystemDescriptors;
    }
    constexpr size_t probe = size_t(64) << 20;
    void* space =
        mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) {
        return Shortage::Memory;
    }
    munmap(space, probe);
    return Shortage::Nothing;
}

// Qt's X11 platform reads its events in a thread of its own, and the session bus is served
// by another. Where one cannot be created Qt waits for it for ever (Qt 6.4 under
// `ulimit -v 92000`). This creates one as Qt would; glibc keeps a joined thread's stack for
// the next one.
bool CanStartThread() {
    pthread_t thread{};
    if (pthread_create(
            &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) {
        return false;
    }
    pthread_join(thread, nullptr);
    return true;
}

// The first paint on X11 takes a shared-memory segment from the server as a descriptor. With
// no room left for it libxcb waits for the reply for ever (Qt 6.4 and 6.8, one descriptor to
// spare), so two must be free.
bool TwoDescriptorsLeft() {
    const int first = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    const int second = first < 0 ? -1 : fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    Close(first);
    Close(second);
    return second >= 0;
}

} // namespace platform::guard
