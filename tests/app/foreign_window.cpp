/*
 * Opens its own X connection and creates an unmapped 40×30 top-level window with the given class
 * and instance "receiver", synced to the server; the destructor destroys it and closes the
 * connection, and a failed open leaves it invalid.
 */
#include "tests/app/foreign_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ForeignWindow::ForeignWindow(const char* className)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    m_display = display;
    m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0, 0, 0);
    char instance[] = "receiver";
    XClassHint hint{instance, const_cast<char*>(className)};
    XSetClassHint(display, m_window, &hint);
    XStoreName(display, m_window, "Receiver");
    XSync(display, False);
}

ForeignWindow::~ForeignWindow()
{
    auto* display = static_cast<Display*>(m_display);
    if (display == nullptr)
        return;
    XDestroyWindow(display, m_window);
    XCloseDisplay(display);
}
