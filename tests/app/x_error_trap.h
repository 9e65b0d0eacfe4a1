#pragma once

typedef struct _XDisplay Display;

// Another client's window may go while the test asks about it (an instance just killed
// destroys its windows): while the trap lives, a request on a window that is gone fails
// instead of ending the test through Xlib's default handler. The handler is the process's,
// so one connection at a time, on the test's own thread.
class XErrorTrap
{
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    Display* m_display;
    void (*m_previous)(); // the handler put back; its type is Xlib's
};
