// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Start.h"

#include "Console.h"
#include "platform/Session.h"
#include "platform/StartLine.h"

#include <Facts.h>

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <thread>

namespace platform {

namespace {

// The state of the one start a process has. The toolkit's hooks (the message handler and the
// terminate handler) are plain functions, so it lives at file scope.
struct Guard {
    QByteArray program;
    int status = 0;
    Asked asked;
    bool showToolkitLines = false;
    std::atomic<bool> applicationMade{false};
    std::thread::id mainThread;
    // Made beforehand for Trouble::OutOfMemory, as no memory is left to make them then.
    QByteArray outOfMemoryMaking;
    QByteArray outOfMemoryMade;
    QtMessageHandler toolkitHandler = nullptr;
    std::terminate_handler toolkitTerminate = nullptr;
    std::atomic_flag ending = ATOMIC_FLAG_INIT;
};

Guard guard;

// Shows "PROGRAM: WHAT." where the user can see it and ends the process with the guard's
// status. That is the standard error the program was given, or the console of the process
// that started it, or else a message box, as a program started from the Start menu has no
// console. Nothing is allocated here, for memory may be what ran out.
[[noreturn]] void End(const QByteArray& what) {
    if (guard.ending.test_and_set()) {
        for (;;) {
            Sleep(INFINITE); // another thread is ending the process
        }
    }
    if (const HANDLE error = StandardHandle(STD_ERROR_HANDLE)) {
        for (const std::string_view part :
             {std::string_view(guard.program.constData(), size_t(guard.program.size())),
              std::string_view(": "), std::string_view(what.constData(), size_t(what.size())),
              std::string_view(".\n")}) {
            WriteText(error, part);
        }
    } else {
        wchar_t text[1024];
        int size = MultiByteToWideChar(CP_UTF8, 0, guard.program.constData(),
                                       int(guard.program.size()), text, 1000);
        text[size++] = L':';
        text[size++] = L' ';
        size += MultiByteToWideChar(CP_UTF8, 0, what.constData(), int(what.size()), text + size,
                                    1020 - size);
        text[size++] = L'.';
        text[size] = L'\0';
        wchar_t title[64];
        const int titleSize = MultiByteToWideChar(CP_UTF8, 0, facts::name, -1, title, 64);
        MessageBoxW(nullptr, text, titleSize > 0 ? title : nullptr,
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    std::_Exit(guard.status);
}

// Whether as much address space as a platform plugin with its libraries maps can be had.
Shortage FindShortage() {
    constexpr SIZE_T probe = SIZE_T(64) << 20;
    void* space = VirtualAlloc(nullptr, probe, MEM_RESERVE, PAGE_NOACCESS);
    if (space == nullptr) {
        return Shortage::Memory;
    }
    VirtualFree(space, 0, MEM_RELEASE);
    return Shortage::Nothing;
}

StartFacts Facts(Shortage shortage = FindShortage()) {
    StartFacts facts;
    facts.asked = guard.asked;
    facts.applicationMade = guard.applicationMade;
    facts.startedPlatform = QGuiApplication::platformName().toUtf8();
    facts.eventLoopMissing =
        QAbstractEventDispatcher::instance() == nullptr &&
        (!facts.startedPlatform.isEmpty() || std::this_thread::get_id() != guard.mainThread);
    facts.shortage = shortage;
    return facts;
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (guard.showToolkitLines) {
            guard.toolkitHandler(type, context, text);
        }
        End(StartLine(Trouble::ToolkitFailed, Facts()));
    }
    guard.toolkitHandler(type, context, text);
}

// Memory that runs out while the toolkit starts throws std::bad_alloc, which nothing catches.
[[noreturn]] void OnTerminate() {
    try {
        if (const std::exception_ptr thrown = std::current_exception()) {
            std::rethrow_exception(thrown);
        }
    } catch (const std::bad_alloc&) {
        End(guard.applicationMade ? guard.outOfMemoryMade : guard.outOfMemoryMaking);
    } catch (...) {
    }
    End(StartLine(Trouble::Uncaught, Facts()));
}

void BeginGuard(const char* program, int status) {
    guard.program = program;
    guard.status = status;
    // Qt's own choice where QT_QPA_PLATFORM names none.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    guard.asked = {platform.isEmpty() ? QByteArray("windows") : platform, {}, {}};
    // Qt's documentation asks for QT_DEBUG_PLUGINS when a platform plugin does not load.
    guard.showToolkitLines = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") != 0;
    guard.mainThread = std::this_thread::get_id();
    StartFacts before;
    before.asked = guard.asked;
    guard.outOfMemoryMaking = StartLine(Trouble::OutOfMemory, before);
    before.applicationMade = true;
    guard.outOfMemoryMade = StartLine(Trouble::OutOfMemory, before);
    guard.toolkitTerminate = std::set_terminate(&OnTerminate);
    guard.toolkitHandler = qInstallMessageHandler(&OnToolkitMessage);
}

} // namespace

int RunGuardedApplication(const char* program, int failedStatus, const std::function<int()>& run) {
    BeginGuard(program, failedStatus);
    PrepareSession();
    // Qt takes options from the command line it is given. None reach it.
    std::string name = program;
    char* arguments[] = {name.data(), nullptr};
    int count = 1;
    int status = 0;
    {
        QApplication application(count, arguments);
        guard.applicationMade = true;
        if (QGuiApplication::primaryScreen() == nullptr) {
            End(StartLine(Trouble::NoScreen, Facts(Shortage::Nothing)));
        }
        status = run();
    }
    std::set_terminate(guard.toolkitTerminate);
    qInstallMessageHandler(guard.toolkitHandler);
    return status;
}

} // namespace platform
