#include "tests/app/map_watch.h"

#include <X11/Xlib.h>

MapWatch::MapWatch(const QString& display) : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
{
    if (m_display == nullptr)
        return;
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False); // in force before the program starts
}

MapWatch::~MapWatch()
{
    if (m_display != nullptr)
        XCloseDisplay(m_display);
}

bool MapWatch::hiddenAfterShown(unsigned long window)
{
    takeEvents();
    const auto found = m_windows.find(window);
    return found != m_windows.end() && found->second.wasMapped && !found->second.mapped;
}

void MapWatch::takeEvents()
{
    XSync(m_display, False); // what the server did so far has been told
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // A client's sent event (a withdrawal notice) is its word, not the server's.
        if (event.xany.send_event)
            continue;
        if (event.type == CreateNotify) {
            m_windows[event.xcreatewindow.window] = Record(); // an id used again
        } else if (event.type == MapNotify) {
            Record& record = m_windows[event.xmap.window];
            record.wasMapped = record.mapped = true;
        } else if (event.type == UnmapNotify) {
            m_windows[event.xunmap.window].mapped = false;
        }
    }
}
