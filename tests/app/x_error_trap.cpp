#include "tests/app/x_error_trap.h"

#include <X11/Xlib.h>

namespace {

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

XErrorTrap::XErrorTrap(Display* display)
    : m_display(display), m_previous(reinterpret_cast<void (*)()>(XSetErrorHandler(ignoreErrors)))
{
}

XErrorTrap::~XErrorTrap()
{
    // Errors still on their way land here, not in the handler put back.
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}
