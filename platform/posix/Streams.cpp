// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Streams.h"
#include "platform/Output.h"
#include "platform/posix/WriteAll.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool outputWasClosed = false;

bool IsClosed(int descriptor) {
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

} // namespace

// A new file or socket takes the lowest free descriptor. Started with 2 closed (`formulon 2>&-`),
// the X connection became descriptor 2, and the toolkit's and libraries' messages went into
// the X socket. With a world-writable XDG_RUNTIME_DIR, Qt 6.4's warning about it broke the
// connection before the window came up. POSIX leaves such descriptors free, so this stays for
// as long as libraries write to descriptor 2 unasked.
void OpenClosedStandardStreams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!IsClosed(descriptor)) {
            continue;
        }
        outputWasClosed = outputWasClosed || descriptor == STDOUT_FILENO;
        // The lower ones are open by now, so /dev/null takes this one.
        static_cast<void>(open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY));
    }
}

std::string WriteToStandardOutput(std::string_view text) {
    if (outputWasClosed) {
        return WriteFailure(EBADF);
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0) {
        return {};
    }
    return WriteFailure(errno);
}

void WriteAll(int descriptor, std::string_view text) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        text.remove_prefix(size_t(written));
    }
    std::signal(SIGPIPE, previous);
}

void WriteToStandardError(std::string_view text) {
    WriteAll(STDERR_FILENO, text);
}

} // namespace platform
