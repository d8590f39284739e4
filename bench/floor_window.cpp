// SPDX-License-Identifier: GPL-3.0-or-later
// floor_window is the floor no toolkit can beat. It is a bare Xlib window of Form1's size that
// draws one string.
#include <Facts.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

// Maps the window, then redraws the string after each batch of Expose events until the window
// manager asks it to close; it returns 1 when no display opens.
int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, facts::windowWidth, facts::windowHeight, 1,
        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "floor");
    // Registering this protocol makes a close request arrive as a ClientMessage, which the loop
    // needs to reach its break.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // Selected before mapping, so that the first Expose is not missed.
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    const GC gc = DefaultGC(display, screen);
    const char text[] = "S=(2*x+y)*(x-y)";
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        // count tells how many Expose events still follow, so a batch of 2, 1, 0 draws once.
        if (event.type == Expose && event.xexpose.count == 0) {
            XDrawString(display, window, gc, 8, 20, text, static_cast<int>(std::strlen(text)));
            XFlush(display);
        } else if (event.type == ClientMessage &&
                   static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
