#include "platform/windows.h"

#include "platform/x11_display.h"
#include "platform/x11_error_trap.h"
#include "platform/x11_key_syms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xproto.h>

#include <cstring>
#include <mutex>

#include <unistd.h>

namespace platform {

namespace {

// A window message travels as a client message of this type: message, wParam, lParam.
const char kMessageAtomName[] = "_QUORVEL_WINDOW_MESSAGE";

Atom internAtom(Display* d, const char* name)
{
    return XInternAtom(d, name, False);
}

QString windowTitle(Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(d, w, internAtom(d, "_NET_WM_NAME"), 0, 4096, False,
                           internAtom(d, "UTF8_STRING"), &type, &format, &count, &remaining,
                           &data) == Success
        && data != nullptr && format == 8) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
        return title;
    }
    if (data != nullptr)
        XFree(data);

    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        title = QString::fromLatin1(name);
        XFree(name);
    }
    return title;
}

bool hasClass(Display* d, Window w, const char* className)
{
    if (className == nullptr)
        return true;
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(d, w, &hint))
        return false;
    const bool same = hint.res_class != nullptr && std::strcmp(hint.res_class, className) == 0;
    if (hint.res_name != nullptr)
        XFree(hint.res_name);
    if (hint.res_class != nullptr)
        XFree(hint.res_class);
    return same;
}

// Client windows sit on the root, or one or two levels down under a window manager's frames.
// A null title matches every title.
Window findBelow(Display* d, Window parent, const char* className, const QString* title,
                 int depth)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &parentOut, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        if (hasClass(d, children[i], className)
            && (title == nullptr || windowTitle(d, children[i]) == *title))
            found = children[i];
    }
    for (unsigned i = 0; i < count && found == 0 && depth > 1; ++i)
        found = findBelow(d, children[i], className, title, depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}

// The toolkit's windows carry their process id; an id that is not a window of ours (on a
// platform without real windows, say) is left alone.
bool ownedByThisProcess(Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool ours = false;
    if (XGetWindowProperty(d, w, internAtom(d, "_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &remaining, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        ours = *reinterpret_cast<const unsigned long*>(data) == static_cast<unsigned long>(getpid());
    if (data != nullptr)
        XFree(data);
    return ours;
}

NativeWindow findTopLevel(const char* className, const QString* title)
{
    std::lock_guard<std::mutex> lock(x11DisplayMutex());
    Display* d = x11Display();
    if (d == nullptr)
        return 0;
    X11ErrorTrap trap(d);
    return findBelow(d, DefaultRootWindow(d), className, title, 3);
}

// The window manager's way to maximise a client (the window state request of the
// freedesktop.org window-manager hints, sent to the root).
int requestMaximise(Display* d, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = internAtom(d, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = long(internAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT"));
    event.xclient.data.l[2] = long(internAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    event.xclient.data.l[3] = 1; // asked for by an application
    const Status sent = XSendEvent(d, DefaultRootWindow(d), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
    return sent != 0 ? 0 : -1;
}

int postKey(Display* d, Window window, bool press, unsigned char virtualKey, std::intptr_t lParam)
{
    const KeySym keySym = keySymOfVirtualKey(virtualKey);
    const KeyCode keyCode = keySym == NoSymbol ? 0 : XKeysymToKeycode(d, keySym);
    if (keyCode == 0)
        return -1;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    XKeyEvent& key = event.xkey;
    key.type = press ? KeyPress : KeyRelease;
    key.display = d;
    key.window = window;
    key.root = DefaultRootWindow(d);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = keyCode;
    key.state = (lParam & kKeyContextAlt) ? Mod1Mask : 0;
    const Status sent =
        XSendEvent(d, window, False, press ? KeyPressMask : KeyReleaseMask, &event);
    XFlush(d);
    return sent != 0 ? 0 : -1;
}

int deliverClientMessage(Display* d, NativeWindow window, unsigned message, std::uintptr_t wParam,
                         std::intptr_t lParam)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = internAtom(d, kMessageAtomName);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(message);
    event.xclient.data.l[1] = long(wParam);
    event.xclient.data.l[2] = long(lParam);
    // With no event mask the server hands the event to the window's creator.
    const Status sent = XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
    return sent != 0 ? 0 : -1;
}

} // namespace

Display* x11Display()
{
    static Display* s_display = XOpenDisplay(nullptr);
    return s_display;
}

std::mutex& x11DisplayMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

NativeWindow findTopLevelWindow(const char* className, const QString& title)
{
    return findTopLevel(className, &title);
}

NativeWindow findTopLevelWindow(const char* className)
{
    return findTopLevel(className, nullptr);
}

int sendWindowMessage(NativeWindow window, unsigned message, std::uintptr_t wParam,
                      std::intptr_t lParam)
{
    std::lock_guard<std::mutex> lock(x11DisplayMutex());
    Display* d = x11Display();
    if (d == nullptr || window == 0)
        return -1;
    return deliverClientMessage(d, window, message, wParam, lParam);
}

int postWindowMessage(NativeWindow window, unsigned message, std::uintptr_t wParam,
                      std::intptr_t lParam)
{
    std::lock_guard<std::mutex> lock(x11DisplayMutex());
    Display* d = x11Display();
    if (d == nullptr || window == 0)
        return -1;
    X11ErrorTrap trap(d);
    if (message == WM_SYSCOMMAND && wParam == SC_MAXIMIZE)
        return requestMaximise(d, window);
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
        return postKey(d, window, message == WM_SYSKEYDOWN, static_cast<unsigned char>(wParam), lParam);
    return deliverClientMessage(d, window, message, wParam, lParam);
}

void registerTopLevelWindow(NativeWindow window)
{
    std::lock_guard<std::mutex> lock(x11DisplayMutex());
    Display* d = x11Display();
    if (d == nullptr || window == 0)
        return;
    X11ErrorTrap trap(d);
    if (!ownedByThisProcess(d, window))
        return;
    // Keep the instance name the toolkit chose; only the class changes.
    XClassHint old{nullptr, nullptr};
    QByteArray instance("quorvel-assistant");
    if (XGetClassHint(d, window, &old)) {
        if (old.res_name != nullptr) {
            instance = old.res_name;
            XFree(old.res_name);
        }
        if (old.res_class != nullptr)
            XFree(old.res_class);
    }
    XClassHint hint;
    hint.res_name = instance.data();
    hint.res_class = const_cast<char*>(kTopLevelWindowClass);
    XSetClassHint(d, window, &hint);
}

bool decodeWindowMessage(const QByteArray& eventType, const void* nativeEvent,
                         WindowMessage* out)
{
    if (nativeEvent == nullptr || out == nullptr || eventType != "xcb_generic_event_t")
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(nativeEvent);
    if ((generic->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(nativeEvent);
    if (client->format != 32)
        return false;

    static Atom s_messageAtom = 0;
    if (s_messageAtom == 0) {
        std::lock_guard<std::mutex> lock(x11DisplayMutex());
        if (x11Display() == nullptr)
            return false;
        s_messageAtom = internAtom(x11Display(), kMessageAtomName);
    }
    if (client->type != s_messageAtom)
        return false;
    out->message = client->data.data32[0];
    out->wParam = client->data.data32[1];
    out->lParam = std::intptr_t(std::int32_t(client->data.data32[2]));
    return true;
}

} // namespace platform
