// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up probe on X11: when the program's first top-level window is mapped and when it
// first holds painted content (more than one colour, checked on every DAMAGE event).
#include "probe.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Takes the top-left pixel as the background and stops at the first pixel that differs, so a
// window filled with a single colour still counts as empty. A window that is gone or cannot be
// read counts as empty too.
bool HasContent(Display* display, Window window) {
    XWindowAttributes attributes;
    // XGetImage() fails with BadMatch on a window that is not viewable, so the state is checked
    // first.
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return false;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long first = XGetPixel(image, 0, 0);
    bool content = false;
    for (int y = 0; y < image->height && !content; y += 1) {
        for (int x = 0; x < image->width; x += 1) {
            if (XGetPixel(image, x, y) != first) {
                content = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return content;
}

} // namespace

Run MeasureX11(const Session& session, const std::string& command) {
    Display* display = session.display;
    const Window root = DefaultRootWindow(display);
    // The root gets the map events of its children. This is selected before Spawn(), or an early
    // window could be missed.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // drop anything left from the previous run

    Run run;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Taken before Spawn(), so both times include creating the process.
    const Clock::time_point started = Clock::now();
    const pid_t pid = Spawn(command, session.env, null);
    close(null);

    Window window = 0;
    Damage damage = 0;
    const Clock::time_point deadline = started + std::chrono::seconds(20);
    while (run.paintedMs < 0 && Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Only the first window counts; override-redirect ones, such as menus and tooltips,
            // are passed over.
            if (event.type == MapNotify && window == 0 && !event.xmap.override_redirect &&
                event.xmap.event == root) {
                run.shownMs = Ms(started, Clock::now());
                window = event.xmap.window;
                damage = XDamageCreate(display, window, XDamageReportNonEmpty);
            } else if (event.type == session.damageEvent + XDamageNotify) {
                // XDamageReportNonEmpty reports only when the region goes from empty to non-empty,
                // so it is emptied before the look, or later drawing would raise no event.
                XDamageSubtract(display, damage, None, None);
                if (HasContent(display, window)) {
                    run.paintedMs = Ms(started, Clock::now());
                }
            }
        }
        // Looks on passes without a DAMAGE event too.
        if (window != 0 && run.paintedMs < 0 && HasContent(display, window)) {
            run.paintedMs = Ms(started, Clock::now());
        }
        usleep(200);
    }
    if (damage != 0) {
        XDamageDestroy(display, damage);
    }
    XSync(display, False);
    sleep(1);
    SettleAndEnd(pid, run);
    return run;
}
