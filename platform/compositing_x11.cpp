#include "platform/compositing.h"

#include "platform/x11_display.h"

#include <X11/Xlib.h>

#include <string>

namespace platform {

bool compositingManagerRunning()
{
    std::lock_guard<std::mutex> lock(x11DisplayMutex());
    Display* d = x11Display();
    if (d == nullptr)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    static const Atom s_selection =
        XInternAtom(d, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(d))).c_str(), False);
    return XGetSelectionOwner(d, s_selection) != None;
}

} // namespace platform
