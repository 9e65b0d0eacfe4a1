#pragma once

typedef struct _XDisplay Display;

namespace platform {

// Another client's window may go while it is asked about (a program that ends destroys its
// windows): while the trap lives, a request on a window that is gone fails instead of ending
// the process through Xlib's default handler. The handler is the process's, so one trap at
// a time, on one thread.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

private:
    Display* m_display;
    void (*m_previous)(); // the handler put back; its type is Xlib's
};

} // namespace platform
