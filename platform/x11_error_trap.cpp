#include "platform/x11_error_trap.h"

#include <X11/Xlib.h>

namespace platform {

namespace {

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display), m_previous(reinterpret_cast<void (*)()>(XSetErrorHandler(ignoreErrors)))
{
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors still on their way land here, not in the handler put back.
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

} // namespace platform
