// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program by the Wayland end-to-end run of a sanitizer build: dlclose() leaves
// every library mapped. LeakSanitizer looks only when the process ends, after Qt's teardown has
// had Mesa unload its DRI driver; by then a driver's globals no longer count as references, and
// the stack of anything the driver allocated points into unmapped memory, which no suppression
// can name. Kept loaded, such a library's allocations are judged and named like any other's.
#include <dlfcn.h>

// The library stays loaded and its handle stays valid, which is what a successful dlclose()
// promises for a library something else still uses.
int dlclose(void*) noexcept {
    return 0;
}
