// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX side of the guarded start in platform/Start.cpp: standard error held in a memory
// file, the line written to the user's standard error, and the exit after a lost X11 display.
#include "platform/Guard.h"

#include <QGuiApplication>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform::guard {

namespace {

// While standard error is held, descriptor 2 is the memory file `held` and `userError` is the
// standard error the user gave. The start changes and reads them under its output lock.
bool holding = false;
int held = -1;
int userError = -1;

// WriteAll() and CopyHeld() allocate nothing, for they run where no memory may be left.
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

void CopyHeld(int to) {
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t read; (read = pread(held, chunk, sizeof chunk, offset)) > 0;) {
        WriteAll(to, {chunk, size_t(read)});
        offset += read;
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
        holding = true;
        return true;
    }
    const bool noDescriptor = errno == EMFILE;
    for (const int descriptor : {file, userError}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    userError = -1;
    return !noDescriptor;
}

void ReleaseStandardError() {
    if (!holding) {
        return;
    }
    holding = false;
    dup2(userError, STDERR_FILENO);
    close(userError);
    // A standard error that is a closed pipe takes nothing, and ends nothing with SIGPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    CopyHeld(STDERR_FILENO);
    std::signal(SIGPIPE, previous);
    close(held);
    held = -1;
}

// A standard error that is a closed pipe ends the process with the start's status, not SIGPIPE.
void ShowLine(std::string_view program, std::string_view what) {
    std::signal(SIGPIPE, SIG_IGN);
    const int error = holding ? userError : STDERR_FILENO;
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

} // namespace platform::guard
