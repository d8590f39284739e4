// SPDX-License-Identifier: GPL-3.0-or-later
#include "Probes.h"
#include "platform/Guard.h"
#include "platform/StartLine.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

enum class Phase {
    MakingApplication, // the platform is starting
    Checked,           // the application object is made and has what the window needs
    Done,              // the application object is going or gone
};

// The state of the one start a process has. The toolkit's hooks (the message handler, the
// terminate handler, atexit) are plain functions, so it lives at file scope.
struct Guard {
    QByteArray program;
    int status = 0;
    Asked asked;
    bool showToolkitLines = false;
    std::atomic<Phase> phase{Phase::MakingApplication};
    std::thread::id mainThread;
    // While the start holds standard error, descriptor 2 is the memory file `held` and
    // `userError` is the standard error the user gave.
    std::atomic<bool> holding{false};
    int held = -1;
    int userError = -1;
    OutOfMemoryLines outOfMemory;
    QtMessageHandler toolkitHandler = nullptr;
    std::terminate_handler toolkitTerminate = nullptr;
    // One thread at a time writes to standard error or ends the process. Recursive, for a
    // message passed on can run out of memory, and the ending comes in the same thread.
    std::recursive_mutex output;
    bool ending = false;
};

Guard state;

// WriteAll() and CopyHeld() allocate nothing, for they run where no memory may be left.
void WriteAll(int descriptor, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, text, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        size -= size_t(written);
    }
}

void CopyHeld(int to) {
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t read; (read = pread(state.held, chunk, sizeof chunk, offset)) > 0;) {
        WriteAll(to, chunk, size_t(read));
        offset += read;
    }
}

// Ends the process with "PROGRAM: WHAT." and the guard's status. What was held is dropped, or
// with QT_DEBUG_PLUGINS passed on before the line, the toolkit's own message last. While the
// start holds descriptor 2, the line goes to the user's standard error directly, and a line a
// library writes meanwhile in another thread goes to the memory file and is dropped too.
template <typename ToolkitMessage>
[[noreturn]] void End(const QByteArray& what, ToolkitMessage toolkitMessage) {
    const std::lock_guard lock(state.output);
    const bool first = !state.ending;
    state.ending = true;
    const int error = state.holding ? state.userError : STDERR_FILENO;
    // The toolkit's lines take memory, which may be what ran out, and that ends here again.
    if (first && state.showToolkitLines) {
        try {
            toolkitMessage();
        } catch (...) {
        }
        if (state.holding) {
            CopyHeld(error);
        }
    }
    // A standard error that is a closed pipe ends the process with the status, not SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    WriteAll(error, state.program.constData(), size_t(state.program.size()));
    WriteAll(error, ": ", 2);
    WriteAll(error, what.constData(), size_t(what.size()));
    WriteAll(error, ".\n", 2);
    std::_Exit(state.status);
}

[[noreturn]] void End(const QByteArray& what) {
    End(what, [] {});
}

// The facts StartLine() needs, gathered when the trouble comes. The displays are tried only
// where the line can name one.
StartFacts Facts(Shortage shortage = FindShortage()) {
    StartFacts facts;
    facts.asked = state.asked;
    facts.applicationMade = state.phase != Phase::MakingApplication;
    facts.startedPlatform = QGuiApplication::platformName().toUtf8();
    facts.eventLoopMissing =
        QAbstractEventDispatcher::instance() == nullptr &&
        (!facts.startedPlatform.isEmpty() || std::this_thread::get_id() != state.mainThread);
    facts.shortage = shortage;
    facts.descriptorLimit = DescriptorLimit();
    if (!facts.applicationMade && facts.startedPlatform.isEmpty() &&
        shortage == Shortage::Nothing) {
        for (const QByteArray& platform : AskedPlatforms(state.asked)) {
            facts.reachable.append(!IsDisplayPlatform(platform) ||
                                   (platform.startsWith("xcb")
                                        ? CanConnectX11()
                                        : CanConnectWayland(state.asked.waylandDisplay)));
        }
    }
    return facts;
}

bool X11ConnectionBroken() {
    const auto* x11 = state.phase == Phase::Checked
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr && xcb_connection_has_error(x11->connection()) != 0;
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const auto passOn = [&] { state.toolkitHandler(type, context, text); };
    if (type == QtFatalMsg) {
        End(StartLine(Trouble::ToolkitFailed, Facts()), passOn);
    }
    // Qt warns when a thread of its own cannot be started, and then waits for it (Qt 6.8's
    // session-bus thread while the platform starts). So during the start, a message in a
    // process that cannot start a thread ends it.
    if (state.holding && !CanStartThread()) {
        End(StartLine(Trouble::ThreadRefused, Facts()), passOn);
    }
    // Qt says the X11 connection broke just before it calls exit(). OnExit() says it instead.
    if (X11ConnectionBroken() && !state.showToolkitLines) {
        return;
    }
    const std::lock_guard lock(state.output);
    passOn();
}

// Memory that runs out while the toolkit starts throws std::bad_alloc (Qt 6.4's qBadAlloc
// under `ulimit -v 105000`), which nothing catches. Nothing is allocated on this way out:
// another std::bad_alloc in a terminate handler would abort after all.
[[noreturn]] void OnTerminate() {
    try {
        if (const std::exception_ptr thrown = std::current_exception()) {
            std::rethrow_exception(thrown);
        }
    } catch (const std::bad_alloc&) {
        End(state.phase == Phase::MakingApplication ? state.outOfMemory.making
                                                    : state.outOfMemory.made);
    } catch (...) {
    }
    End(StartLine(Trouble::Uncaught, Facts()));
}

// The toolkit calls exit(1) from inside the event loop when the X11 display goes away. That
// is the only way the process can end while the application object is there, since each of
// the program's own endings destroys it first.
void OnExit() {
    if (state.phase == Phase::Checked) {
        End(StartLine(Trouble::DisplayLost, Facts(Shortage::Nothing)));
    }
}

// Descriptor 2 becomes a memory file, so that what libraries such as Xlib write themselves
// is held too. Where the two descriptors for that cannot be had, the toolkit, which needs
// more, cannot start.
void HoldStandardError() {
    state.userError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int held = state.userError < 0 ? -1 : memfd_create("formulon-held-stderr", MFD_CLOEXEC);
    if (held >= 0 && dup2(held, STDERR_FILENO) >= 0) {
        state.held = held;
        state.holding = true;
        return;
    }
    const bool noDescriptor = errno == EMFILE;
    for (const int descriptor : {held, state.userError}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    state.userError = -1;
    if (noDescriptor) {
        End(StartLine(Trouble::TooFewDescriptors, Facts(Shortage::Descriptors)));
    }
}

// Gives descriptor 2 back to the user's standard error, with what was written to it meanwhile.
void ReleaseStandardError() {
    const std::lock_guard lock(state.output);
    if (!state.holding.exchange(false)) {
        return;
    }
    dup2(state.userError, STDERR_FILENO);
    close(state.userError);
    CopyHeld(STDERR_FILENO);
    close(state.held);
    state.held = -1;
    std::set_terminate(state.toolkitTerminate);
}

// The start ends a second after the first paint. That paint starts the raster engine's
// helper threads, and a thread that cannot have its event loop fails a moment after it was
// started, on a busy machine some milliseconds later.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(1000, this, [this] {
                ReleaseStandardError();
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

namespace guard {

void Begin(const char* program, int status) {
    state.program = program;
    state.status = status;
    state.asked = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    // Qt's documentation asks for QT_DEBUG_PLUGINS when a platform plugin does not load.
    state.showToolkitLines = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") != 0;
    state.mainThread = std::this_thread::get_id();
    state.outOfMemory = OutOfMemoryLinesFor(state.asked);
    HoldStandardError();
    state.toolkitTerminate = std::set_terminate(&OnTerminate);
    state.toolkitHandler = qInstallMessageHandler(&OnToolkitMessage);
    static const bool registered = std::atexit(OnExit) == 0;
    static_cast<void>(registered);
}

// Where the platform has no screen for the window, the toolkit could not have the threads it
// starts, or no descriptor would be left for the first paint, ends the process now.
void Check(QApplication& application) {
    state.phase = Phase::Checked;
    if (QGuiApplication::primaryScreen() == nullptr) {
        End(StartLine(Trouble::NoScreen, Facts(Shortage::Nothing)));
    }
    if (!CanStartThread()) {
        End(StartLine(Trouble::ThreadRefused, Facts()));
    }
    if (!TwoDescriptorsLeft()) {
        End(StartLine(Trouble::TooFewDescriptors, Facts(Shortage::Descriptors)));
    }
    new FirstPaint(application); // owned by the application
}

void Leave() {
    state.phase = Phase::Done;
}

void Finish() {
    ReleaseStandardError();
    qInstallMessageHandler(state.toolkitHandler);
}

} // namespace guard

} // namespace platform
