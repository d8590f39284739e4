// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of the guarded start in platform/Start.cpp: the line shown on standard
// error, the console of the process that started this one or in a message box, and Qt's own
// box kept from coming first.
#include "Console.h"
#include "platform/Guard.h"

#include <algorithm>
#include <string_view>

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
            StopWatching();
            Fail(Trouble::ToolkitFailed, FindShortage());
        }
    }
    return CallNextHookEx(nullptr, code, window, details);
}

} // namespace

QByteArray DefaultPlatform() {
    return "windows";
}

// A Windows program has no descriptor a library writes to unasked, and Qt sends its messages to
// the debugger unless standard error is a console. Nothing is held.
bool HoldStandardError() {
    return true;
}

void ReleaseStandardError() {}

void PassOnHeld() {}

void ShowLine(std::string_view program, std::string_view what) {
    StopWatching(); // the message box is the program's own
    ShowText({program, ": ", what, ".\n"});
}

void Watch() {
    watch = SetWindowsHookExW(WH_CBT, &OnWindowMade, nullptr, GetCurrentThreadId());
}

// Qt's Windows platform has no display connection to lose.
bool DisplayBroken() {
    return false;
}

// Of what the process can be short of, Windows is asked only for address space: as much as a
// platform plugin with its libraries maps. It has no limit on descriptors, and Qt was not seen
// to wait for ever there for a thread or a handle.
Shortage FindShortage() {
    constexpr SIZE_T probe = SIZE_T(64) << 20;
    void* space = VirtualAlloc(nullptr, probe, MEM_RESERVE, PAGE_NOACCESS);
    if (space == nullptr) {
        return Shortage::Memory;
    }
    VirtualFree(space, 0, MEM_RELEASE);
    return Shortage::Nothing;
}

unsigned long long DescriptorLimit() {
    return 0;
}

// A display platform is not built into the Windows program, so there is no display to try.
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
