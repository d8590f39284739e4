// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of the guarded start in platform/Start.cpp: Qt's own box kept from coming
// first, and the probe of memory. Standard error is not held: no library writes to it unasked,
// and Qt writes to the debugger unless standard error is a console.
#include "platform/Guard.h"
#include "platform/Output.h"

#include <algorithm>
#include <windows.h>

namespace platform::guard {

namespace {

HHOOK watch = nullptr;

void Unhook() {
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
        Unhook();
    } else if (code == HCBT_CREATEWND) {
        wchar_t name[8];
        const int size = GetClassNameW(reinterpret_cast<HWND>(window), name, 8);
        if (std::wstring_view(name, size_t(std::max(size, 0))) == L"#32770") {
            ExitFor(Trouble::ToolkitFailed, FindShortage());
        }
    }
    return CallNextHookEx(nullptr, code, window, details);
}

} // namespace

QByteArray DefaultPlatform() {
    return "windows";
}

bool WatchStart() {
    watch = SetWindowsHookExW(WH_CBT, &OnWindowMade, nullptr, GetCurrentThreadId());
    return true;
}

// The watch of the start alone. It stops before the program's own message box.
void StopWatchingStart() {
    Unhook();
}

void WriteLastLine(bool /*passOn*/, std::string_view line) {
    Unhook();
    WriteToStandardError(line);
}

// As much address space as a platform plugin with its libraries maps. There is no descriptor
// limit.
ShortageFound FindShortage() {
    constexpr SIZE_T probe = SIZE_T(64) << 20;
    void* space = VirtualAlloc(nullptr, probe, MEM_RESERVE, PAGE_NOACCESS);
    if (space == nullptr) {
        return {Shortage::Memory, 0};
    }
    VirtualFree(space, 0, MEM_RELEASE);
    return {};
}

// Qt has no X11 or Wayland platform here.

bool DisplayBroken() {
    return false;
}

bool CanReachDisplay(const QByteArray& /*platform*/, const StartRequest& /*request*/) {
    return true;
}

} // namespace platform::guard
