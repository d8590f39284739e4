// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program by command_line. Every thread but the main one makes its event
// descriptor 50 ms late, as the toolkit's threads do on a machine loaded over its cores: after
// the program has checked which descriptors are left, and before the window's first paint.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern "C" int eventfd(unsigned int initial, int flags);

extern "C" int eventfd(unsigned int initial, int flags) {
    using Real = int (*)(unsigned int, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "eventfd"));
    if (gettid() != getpid()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return real(initial, flags);
}
