// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of the guarded start in platform/Start.cpp: the line shown as
// platform::WriteToStandardError() shows it, and Qt's own box kept from coming first.
#include "platform/Guard.h"
#include "platform/Streams.h"

#include <algorithm>
#include <windows.h>

namespace platform::guard {

namespace {

HHOOK watch = nullptr;

void StopWatching() {
    if (watch != nullptr) {
        UnhookWindowsHookEx(watch);
        watch = nullptr;
    }
}

// Where no platform could start and the process has no console window, Qt shows a box of its
// own, in English, and waits for a click before its fatal message (init_platform() in Qt 6.4's
// qguiapplication.cpp). A dialog made while the application object is made is that box. The
// start ends while it is being created, before it shows.
LRESULT CALLBACK OnWindowMade(int code, WPARAM window, LPARAM details) {
    if (CurrentPhase() != Phase::MakingApplication) {
        StopWatching();
    } else if (code == HCBT_CREATEWND) {
        wchar_t name[8];
        const int size = GetClassNameW(reinterpret_cast<HWND>(window), name, 8);
        if (std::wstring_view(name, size_t(std::max(size, 0))) == L"#32770") {
            Fail(Trouble::ToolkitFailed, FindShortage());
        }
    }
    return CallNextHookEx(nullptr, code, window, details);
}

} // namespace

QByteArray DefaultPlatform() {
    return "windows";
}

void Watch() {
    watch = SetWindowsHookExW(WH_CBT, &OnWindowMade, nullptr, GetCurrentThreadId());
}

// The line is made on the stack, for memory may be what ran out.
void ShowLine(std::string_view program, std::string_view what) {
    StopWatching(); // the message box is the program's own
    char line[1024];
    size_t size = 0;
    for (const std::string_view part :
         {program, std::string_view(": "), what, std::string_view(".\n")}) {
        const size_t taken = std::min(part.size(), sizeof line - size);
        std::copy_n(part.data(), taken, line + size);
        size += taken;
    }
    WriteToStandardError({line, size});
}

// As much address space as a platform plugin with its libraries maps.
Shortage FindShortage() {
    constexpr SIZE_T probe = SIZE_T(64) << 20;
    void* space = VirtualAlloc(nullptr, probe, MEM_RESERVE, PAGE_NOACCESS);
    if (space == nullptr) {
        return Shortage::Memory;
    }
    VirtualFree(space, 0, MEM_RELEASE);
    return Shortage::Nothing;
}

// No library writes to standard error unasked, and Qt writes to the debugger unless standard
// error is a console, so nothing is held. There is no display to try or to lose, and no
// descriptor limit. Qt was not seen to wait for ever for a thread or a handle.

bool HoldStandardError() {
    return true;
}

void ReleaseStandardError() {}

bool DisplayBroken() {
    return false;
}

unsigned long long DescriptorLimit() {
    return 0;
}

bool CanReachDisplay(const QByteArray& /*platform*/, const Asked& /*asked*/) {
    return true;
}

bool CanStartThread() {
    return true;
}

bool TwoDescriptorsLeft() {
    return true;
}

} // namespace platform::guard
