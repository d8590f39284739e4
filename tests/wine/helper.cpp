// SPDX-License-Identifier: GPL-3.0-or-later
// wine_helper runs on the Windows side of the tests' Wine sessions.
//   wine_helper desktop    holds the session's desktop open for as long as it runs (until
//                          wineserver -k ends it), and writes "ready" once the desktop is there
//   wine_helper clipboard  writes the Windows clipboard's text to standard output in UTF-8, as
//                          it is held (lines end in CR LF); ends with 1 where there is none
// Wine closes a desktop, and ends its explorer.exe, a second after the last program on it has
// ended, and starts it again for the next program's first window, waiting 10 s at most. On a
// busy machine that start took longer, and the program's windows could not be made. Read over
// X, the clipboard went through Wine's X clipboard bridge, which on a busy machine answered
// after more than 20 s.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

bool Write(const std::string& text, DWORD handle = STD_OUTPUT_HANDLE) {
    DWORD written = 0;
    return WriteFile(GetStdHandle(handle), text.data(), DWORD(text.size()), &written, nullptr) !=
               0 &&
           written == text.size();
}

int HoldDesktop() {
    // Wine starts the desktop's explorer.exe for the first program that asks for its window.
    if (GetDesktopWindow() == nullptr || !Write("ready\n")) {
        return 1;
    }
    Sleep(INFINITE);
    return 0;
}

int ReadClipboard() {
    if (!OpenClipboard(nullptr)) {
        return 1;
    }
    std::string text;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
            const int size =
                WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
            if (size > 0) {
                text.resize(size_t(size));
                WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
                text.pop_back(); // the terminating NUL
                found = true;
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return found && Write(text) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "desktop") == 0) {
        return HoldDesktop();
    }
    if (argc == 2 && std::strcmp(argv[1], "clipboard") == 0) {
        return ReadClipboard();
    }
    Write("usage: wine_helper desktop | clipboard\n", STD_ERROR_HANDLE);
    return 2;
}
