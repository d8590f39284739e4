// SPDX-License-Identifier: GPL-3.0-or-later
// The guarded start, on every system: its state, its one way out (ExitWithLine()), the toolkit's
// hooks and the facts for the line. What differs between the systems is behind Guard.h.
#include "Start.h"

#include "Guard.h"
#include "Output.h"
#include "Session.h"
#include "Streams.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace platform {

namespace {

// The one start a process has. The toolkit's hooks are plain functions, so it is at file scope.
struct StartState {
    QByteArray program;
    int status = 0;
    StartRequest request;
    bool showToolkitLines = false;
    std::atomic<Phase> phase{Phase::MakingApplication};
    std::atomic<bool> starting{false}; // until a second after the first paint
    std::thread::id mainThread;
    // The line for memory that runs out, for each phase. Made beforehand: no memory is left to
    // make it when memory runs out.
    std::array<QByteArray, 4> outOfMemory;
    QtMessageHandler toolkitHandler = nullptr;
    std::terminate_handler toolkitTerminate = nullptr;
    // One thread at a time writes to standard error or ends the process. Recursive, for a
    // message passed on can run out of memory, and the ending comes in the same thread.
    std::recursive_mutex output;
    bool exiting = false;
};

StartState state;

// Exits with "PROGRAM: WHAT." and the start's status. With QT_DEBUG_PLUGINS the
// toolkit's own message and what standard error held come first; otherwise they are dropped.
// A thread that exits meanwhile, or passes a message of the toolkit's on, waits here.
template <typename ToolkitMessage>
[[noreturn]] void ExitWithLine(const QByteArray& what, ToolkitMessage toolkitMessage) {
    const std::lock_guard lock(state.output);
    const bool first = !state.exiting;
    state.exiting = true;
    // The toolkit's lines take memory, which may be what ran out, and that ends here again.
    const bool passOn = first && state.showToolkitLines;
    if (passOn) {
        try {
            toolkitMessage();
        } catch (...) {
        }
    }
    char line[1024];
    guard::WriteLastLine(passOn,
                         MakeLine(line, {state.program.constData(), size_t(state.program.size())},
                                  {what.constData(), size_t(what.size())}));
    std::_Exit(state.status);
}

[[noreturn]] void ExitWithLine(const QByteArray& what) {
    ExitWithLine(what, [] {});
}

// The facts StartLine() needs, when the trouble comes. `shortage` is what the caller's probe
// found. The displays are tried only where the line can name one.
StartFacts CollectFacts(guard::ShortageFound shortage) {
    StartFacts facts;
    facts.request = state.request;
    facts.phase = state.phase;
    facts.startedPlatform = QGuiApplication::platformName().toUtf8();
    facts.eventLoopMissing =
        QAbstractEventDispatcher::instance() == nullptr &&
        (!facts.startedPlatform.isEmpty() || std::this_thread::get_id() != state.mainThread);
    facts.shortage = shortage.shortage;
    facts.descriptorLimit = shortage.descriptorLimit;
    if (facts.phase == Phase::MakingApplication && facts.startedPlatform.isEmpty() &&
        facts.shortage == Shortage::Nothing) {
        for (const QByteArray& platform : AskedPlatforms(state.request)) {
            if (IsDisplayPlatform(platform) && !guard::CanReachDisplay(platform, state.request)) {
                facts.unreachable.append(platform);
            }
        }
    }
    return facts;
}

// Qt's X11 platform reads its events in a thread of its own, and the session bus is served
// by another. Where one cannot be created Qt waits for it for ever (Qt 6.4 under
// `ulimit -v 92000`). This starts one as Qt would, with the default stack; glibc keeps a
// joined thread's stack for the next one.
bool CanStartThread() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (...) {
        return false;
    }
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const auto passOn = [&] { state.toolkitHandler(type, context, text); };
    if (type == QtFatalMsg) {
        ExitWithLine(StartLine(Trouble::ToolkitFailed, CollectFacts(guard::FindShortage())),
                     passOn);
    }
    // Qt warns when a thread of its own cannot be started, and then waits for it (Qt 6.8's
    // session-bus thread while the platform starts). So during the start, a message in a
    // process that cannot start a thread ends it.
    if (state.starting && !CanStartThread()) {
        ExitWithLine(StartLine(Trouble::ThreadRefused, CollectFacts(guard::FindShortage())),
                     passOn);
    }
    // Qt says the display broke just before it ends the process. The system's watch says it.
    if (guard::DisplayBroken() && !state.showToolkitLines) {
        return;
    }
    const std::lock_guard lock(state.output);
    passOn();
}

// Memory that runs out while the toolkit starts, while the window is made or while the start's
// events are handled throws std::bad_alloc (Qt 6.4's qBadAlloc under `ulimit -v 105000`), which
// nothing catches. Nothing is allocated on this way out: another std::bad_alloc in a terminate
// handler would abort after all.
[[noreturn]] void OnTerminate() {
    try {
        if (const std::exception_ptr thrown = std::current_exception()) {
            std::rethrow_exception(thrown);
        }
    } catch (const std::bad_alloc&) {
        ExitWithLine(state.outOfMemory[size_t(state.phase.load())]);
    } catch (...) {
    }
    ExitWithLine(StartLine(Trouble::Uncaught, CollectFacts(guard::FindShortage())));
}

// Standard error is the user's again, with what was held, and an exception nothing catches
// ends the process as it would without the guard.
void CompleteStart() {
    const std::lock_guard lock(state.output);
    state.starting = false;
    guard::StopWatchingStart();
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
                CompleteStart();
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

void ExitFor(Trouble trouble, ShortageFound shortage) {
    ExitWithLine(StartLine(trouble, CollectFacts(shortage)));
}

} // namespace guard

GuardedApplication::GuardedApplication(const char* program, int failedStatus) : name_(program) {
    // Before anything of the toolkit: the state, then the hooks every failure comes in by.
    state.program = program;
    state.status = failedStatus;
    state.request = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    if (state.request.platforms.isEmpty()) {
        state.request.platforms = guard::DefaultPlatform();
    }
    // Qt's documentation asks for QT_DEBUG_PLUGINS when a platform plugin does not load.
    state.showToolkitLines = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") != 0;
    state.mainThread = std::this_thread::get_id();
    StartFacts facts;
    facts.request = state.request;
    facts.shortage = Shortage::Memory;
    for (const Phase phase :
         {Phase::MakingApplication, Phase::MakingWindow, Phase::Running, Phase::Done}) {
        facts.phase = phase;
        state.outOfMemory[size_t(phase)] = StartLine(Trouble::ToolkitFailed, facts);
    }
    state.starting = true;
    {
        // The lock's first use comes now, while there is memory: MinGW's winpthreads allocates
        // a mutex on its first lock.
        const std::lock_guard lock(state.output);
        if (!guard::WatchStart()) {
            guard::ExitFor(Trouble::TooFewDescriptors, guard::FindShortage());
        }
    }
    state.toolkitTerminate = std::set_terminate(&OnTerminate);
    state.toolkitHandler = qInstallMessageHandler(&OnToolkitMessage);

    PrepareSession();
    // Qt takes options from the command line it is given. None reach it.
    arguments_[0] = name_.data();
    arguments_[1] = nullptr;
    application_ = std::make_unique<QApplication>(count_, arguments_);
    // The window needs a screen, the threads the toolkit starts, and for the first paint
    // two descriptors.
    state.phase = Phase::MakingWindow;
    if (QGuiApplication::primaryScreen() == nullptr) {
        guard::ExitFor(Trouble::NoScreen, {});
    }
    if (!CanStartThread()) {
        guard::ExitFor(Trouble::ThreadRefused, guard::FindShortage());
    }
    if (const guard::ShortageFound shortage = guard::FindShortage();
        shortage.shortage == Shortage::Descriptors ||
        shortage.shortage == Shortage::SystemDescriptors) {
        guard::ExitFor(Trouble::TooFewDescriptors, shortage);
    }
    new FirstPaint(*application_); // owned by the application
}

int GuardedApplication::Run() {
    state.phase = Phase::Running;
    const int status = QApplication::exec();
    // Qt 6.11's X11 platform ends the event loop with the connection's error when the display
    // goes away; older ones call exit(1), which WatchStart()'s exit hook sees.
    if (guard::DisplayBroken()) {
        guard::ExitFor(Trouble::DisplayLost, {});
    }
    return status;
}

GuardedApplication::~GuardedApplication() {
    state.phase = Phase::Done;
    application_.reset();
    CompleteStart();
    qInstallMessageHandler(state.toolkitHandler);
}

} // namespace platform
