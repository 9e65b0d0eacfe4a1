#include "platform/compositing.h"

#include <X11/Xlib.h>

#include <string>

namespace platform {

bool compositingManagerRunning()
{
    // Our own connection, kept for the life of the process; only the user-interface
    // thread asks.
    static Display* s_display = XOpenDisplay(nullptr);
    if (s_display == nullptr)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    static const Atom s_selection = XInternAtom(
        s_display, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(s_display))).c_str(), False);
    return XGetSelectionOwner(s_display, s_selection) != None;
}

} // namespace platform
