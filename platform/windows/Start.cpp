// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"
#include "platform/Guard.h"
#include "platform/StartLine.h"

#include <Facts.h>

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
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
    OutOfMemoryLines outOfMemory;
    QtMessageHandler toolkitHandler = nullptr;
    std::terminate_handler toolkitTerminate = nullptr;
    std::atomic_flag ending = ATOMIC_FLAG_INIT;
};

Guard state;

// Shows "PROGRAM: WHAT." where the user can see it and ends the process with the guard's
// status. That is the standard error the program was given, or the console of the process
// that started it, or else a message box, as a program started from the Start menu has no
// console. Nothing is allocated here, for memory may be what ran out.
[[noreturn]] void End(const QByteArray& what) {
    if (state.ending.test_and_set()) {
        for (;;) {
            Sleep(INFINITE); // another thread is ending the process
        }
    }
    if (const HANDLE error = StandardHandle(STD_ERROR_HANDLE)) {
        for (const std::string_view part :
             {std::string_view(state.program.constData(), size_t(state.program.size())),
              std::string_view(": "), std::string_view(what.constData(), size_t(what.size())),
              std::string_view(".\n")}) {
            WriteText(error, part);
        }
    } else {
        wchar_t text[1024];
        int size = MultiByteToWideChar(CP_UTF8, 0, state.program.constData(),
                                       int(state.program.size()), text, 1000);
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
    std::_Exit(state.status);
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
    facts.asked = state.asked;
    facts.applicationMade = state.applicationMade;
    facts.startedPlatform = QGuiApplication::platformName().toUtf8();
    facts.eventLoopMissing =
        QAbstractEventDispatcher::instance() == nullptr &&
        (!facts.startedPlatform.isEmpty() || std::this_thread::get_id() != state.mainThread);
    facts.shortage = shortage;
    return facts;
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (state.showToolkitLines) {
            state.toolkitHandler(type, context, text);
        }
        End(StartLine(Trouble::ToolkitFailed, Facts()));
    }
    state.toolkitHandler(type, context, text);
}

// Memory that runs out while the toolkit starts throws std::bad_alloc, which nothing catches.
[[noreturn]] void OnTerminate() {
    try {
        if (const std::exception_ptr thrown = std::current_exception()) {
            std::rethrow_exception(thrown);
        }
    } catch (const std::bad_alloc&) {
        End(state.applicationMade ? state.outOfMemory.made : state.outOfMemory.making);
    } catch (...) {
    }
    End(StartLine(Trouble::Uncaught, Facts()));
}

} // namespace

namespace guard {

void Begin(const char* program, int status) {
    state.program = program;
    state.status = status;
    // Qt's own choice where QT_QPA_PLATFORM names none.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    state.asked = {platform.isEmpty() ? QByteArray("windows") : platform, {}, {}};
    // Qt's documentation asks for QT_DEBUG_PLUGINS when a platform plugin does not load.
    state.showToolkitLines = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") != 0;
    state.mainThread = std::this_thread::get_id();
    state.outOfMemory = OutOfMemoryLinesFor(state.asked);
    state.toolkitTerminate = std::set_terminate(&OnTerminate);
    state.toolkitHandler = qInstallMessageHandler(&OnToolkitMessage);
}

void Check(QApplication& /*application*/) {
    state.applicationMade = true;
    if (QGuiApplication::primaryScreen() == nullptr) {
        End(StartLine(Trouble::NoScreen, Facts(Shortage::Nothing)));
    }
}

void Leave() {}

void Finish() {
    std::set_terminate(state.toolkitTerminate);
    qInstallMessageHandler(state.toolkitHandler);
}

} // namespace guard

} // namespace platform
