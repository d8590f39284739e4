// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX probes of the guarded start (platform/Guard.h), asked when the toolkit fails.
#include "platform/Guard.h"

#include <algorithm>
#include <cerrno>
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

bool CanConnectX11() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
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
    if (socket >= 0) {
        close(socket);
    }
    return connected;
}

} // namespace

bool CanReachDisplay(const QByteArray& platform, const Asked& asked) {
    return platform.startsWith("xcb") ? CanConnectX11() : CanConnectWayland(asked.waylandDisplay);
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
    for (const int descriptor : {first, second}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    return second >= 0;
}

} // namespace platform::guard
