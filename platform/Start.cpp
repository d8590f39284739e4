// SPDX-License-Identifier: GPL-3.0-or-later
// The guarded start, on every system: its state, its one way out (End()), the toolkit's hooks
// and the facts for the line. What differs between the systems is behind Guard.h.
#include "Start.h"

#include "Guard.h"
#include "Session.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace platform {

namespace {

using guard::Phase;

// The one start a process has. The toolkit's hooks are plain functions, so it is at file scope.
struct StartState {
    QByteArray program;
    int status = 0;
    Asked asked;
    bool showToolkitLines = false;
    std::atomic<Phase> phase{Phase::MakingApplication};
    std::atomic<bool> starting{false}; // until a second after the first paint
    std::thread::id mainThread;
    // Made beforehand: no memory is left to make them when memory runs out.
    QByteArray outOfMemoryMaking;
    QByteArray outOfMemoryMade;
    QtMessageHandler toolkitHandler = nullptr;
    std::terminate_handler toolkitTerminate = nullptr;
    // One thread at a time writes to standard error or ends the process. Recursive, for a
    // message passed on can run out of memory, and the ending comes in the same thread.
    std::recursive_mutex output;
    bool ending = false;
};

StartState state;

// Ends the process with "PROGRAM: WHAT." and the start's status. With QT_DEBUG_PLUGINS the
// toolkit's own message and what standard error held come first; otherwise they are dropped,
// and so is what another thread writes meanwhile. A thread that ends meanwhile waits here.
template <typename ToolkitMessage>
[[noreturn]] void End(const QByteArray& what, ToolkitMessage toolkitMessage) {
    const std::lock_guard lock(state.output);
    const bool first = !state.ending;
    state.ending = true;
    // The toolkit's lines take memory, which may be what ran out, and that ends here again.
    if (first && state.showToolkitLines) {
        try {
            toolkitMessage();
        } catch (...) {
        }
        guard::ReleaseStandardError();
    }
    guard::ShowLine({state.program.constData(), size_t(state.program.size())},
                    {what.constData(), size_t(what.size())});
    std::_Exit(state.status);
}

[[noreturn]] void End(const QByteArray& what) {
    End(what, [] {});
}

// The facts StartLine() needs, when the trouble comes. `shortage` is what the caller's probe
// found. The displays are tried only where the line can name one.
StartFacts Facts(Shortage shortage) {
    StartFacts facts;
    facts.asked = state.asked;
    facts.applicationMade = state.phase != Phase::MakingApplication;
    facts.startedPlatform = QGuiApplication::platformName().toUtf8();
    facts.eventLoopMissing =
        QAbstractEventDispatcher::instance() == nullptr &&
        (!facts.startedPlatform.isEmpty() || std::this_thread::get_id() != state.mainThread);
    facts.shortage = shortage;
    facts.descriptorLimit = guard::DescriptorLimit();
    if (!facts.applicationMade && facts.startedPlatform.isEmpty() &&
        shortage == Shortage::Nothing) {
        for (const QByteArray& platform : AskedPlatforms(state.asked)) {
            if (IsDisplayPlatform(platform) && !guard::CanReachDisplay(platform, state.asked)) {
                facts.unreachable.append(platform);
            }
        }
    }
    return facts;
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const auto passOn = [&] { state.toolkitHandler(type, context, text); };
    if (type == QtFatalMsg) {
        End(StartLine(Trouble::ToolkitFailed, Facts(guard::FindShortage())), passOn);
    }
    // Qt warns when a thread of its own cannot be started, and then waits for it (Qt 6.8's
    // session-bus thread while the platform starts). So during the start, a message in a
    // process that cannot start a thread ends it.
    if (state.starting && !guard::CanStartThread()) {
        End(StartLine(Trouble::ThreadRefused, Facts(guard::FindShortage())), passOn);
    }
    // Qt says the display broke just before it ends the process. The system's watch says it.
    if (guard::DisplayBroken() && !state.showToolkitLines) {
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
        End(state.phase == Phase::MakingApplication ? state.outOfMemoryMaking
                                                    : state.outOfMemoryMade);
    } catch (...) {
    }
    End(StartLine(Trouble::Uncaught, Facts(guard::FindShortage())));
}

// Standard error is the user's again, with what was held, and an exception nothing catches
// ends the process as it would without the guard.
void EndStart() {
    const std::lock_guard lock(state.output);
    state.starting = false;
    guard::ReleaseStandardError();
    std::set_terminate(state.toolkitTerminate);
}

// The start ends a second after the first paint. That paint starts the raster engine's
// threads, and one that cannot have its event loop fails some milliseconds later.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(1000, this, [this] {
                EndStart();
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

namespace guard {

Phase CurrentPhase() {
    return state.phase;
}

void Fail(Trouble trouble, Shortage shortage) {
    End(StartLine(trouble, Facts(shortage)));
}

} // namespace guard

int RunGuardedApplication(const char* program, int failedStatus, const std::function<int()>& run) {
    // Before anything of the toolkit: the state, then the hooks every failure comes in by.
    state.program = program;
    state.status = failedStatus;
    state.asked = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    if (state.asked.platforms.isEmpty()) {
        state.asked.platforms = guard::DefaultPlatform();
    }
    // Qt's documentation asks for QT_DEBUG_PLUGINS when a platform plugin does not load.
    state.showToolkitLines = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") != 0;
    state.mainThread = std::this_thread::get_id();
    StartFacts facts;
    facts.asked = state.asked;
    facts.shortage = Shortage::Memory;
    state.outOfMemoryMaking = StartLine(Trouble::ToolkitFailed, facts);
    facts.applicationMade = true;
    state.outOfMemoryMade = StartLine(Trouble::ToolkitFailed, facts);
    // MinGW's winpthreads allocates a mutex on its first lock, so that lock comes now, while
    // there is memory.
    { const std::lock_guard lock(state.output); }
    state.starting = true;
    if (!guard::HoldStandardError()) {
        guard::Fail(Trouble::TooFewDescriptors, Shortage::Descriptors);
    }
    state.toolkitTerminate = std::set_terminate(&OnTerminate);
    state.toolkitHandler = qInstallMessageHandler(&OnToolkitMessage);
    guard::Watch();

    PrepareSession();
    // Qt takes options from the command line it is given. None reach it.
    std::string name = program;
    char* arguments[] = {name.data(), nullptr};
    int count = 1;
    int status = 0;
    {
        QApplication application(count, arguments);
        // The window needs a screen, the threads the toolkit starts, and for the first paint
        // two descriptors.
        state.phase = Phase::Checked;
        if (QGuiApplication::primaryScreen() == nullptr) {
            guard::Fail(Trouble::NoScreen, Shortage::Nothing);
        }
        if (!guard::CanStartThread()) {
            guard::Fail(Trouble::ThreadRefused, guard::FindShortage());
        }
        if (!guard::TwoDescriptorsLeft()) {
            guard::Fail(Trouble::TooFewDescriptors, Shortage::Descriptors);
        }
        new FirstPaint(application); // owned by the application
        status = run();
        state.phase = Phase::Done;
    }
    EndStart();
    qInstallMessageHandler(state.toolkitHandler);
    return status;
}

} // namespace platform
