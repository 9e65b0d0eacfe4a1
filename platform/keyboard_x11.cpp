#include "platform/keyboard.h"
#include "platform/x11_key_syms.h"

#include "common/log.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>

namespace platform {

namespace {

struct KeySymOf {
    unsigned char virtualKey;
    KeySym keySym;
};

constexpr KeySymOf kKeySyms[] = {
    {VK_BACK, XK_BackSpace},
    {VK_TAB, XK_Tab},
    {VK_RETURN, XK_Return},
    {VK_SHIFT, XK_Shift_L},
    {VK_CONTROL, XK_Control_L},
    {VK_MENU, XK_Alt_L},
    {VK_ESCAPE, XK_Escape},
    {VK_SPACE, XK_space},
    {VK_PRIOR, XK_Prior},
    {VK_NEXT, XK_Next},
    {VK_END, XK_End},
    {VK_HOME, XK_Home},
    {VK_LEFT, XK_Left},
    {VK_UP, XK_Up},
    {VK_RIGHT, XK_Right},
    {VK_DOWN, XK_Down},
    {VK_VOLUME_MUTE, XF86XK_AudioMute},
    {VK_VOLUME_DOWN, XF86XK_AudioLowerVolume},
    {VK_VOLUME_UP, XF86XK_AudioRaiseVolume},
    {VK_OEM_PLUS, XK_equal},
    {VK_OEM_MINUS, XK_minus},
};

} // namespace

unsigned long keySymOfVirtualKey(unsigned char virtualKey)
{
    for (const KeySymOf& entry : kKeySyms) {
        if (entry.virtualKey == virtualKey)
            return entry.keySym;
    }
    return NoSymbol;
}

namespace {

// Presses keys through the XTest extension on a connection of its own. Callers come from
// the protocol thread and the user-interface thread, so every use of the connection is
// serialised here; the connection stays open for the life of the process.
class XTestKeyboard : public KeyboardBackend
{
public:
    void keyEvent(unsigned char virtualKey, unsigned char, unsigned long flags, std::uintptr_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!connect())
            return;
        const KeySym keySym = keySymOfVirtualKey(virtualKey);
        const KeyCode keyCode = keySym == NoSymbol ? 0 : XKeysymToKeycode(m_display, keySym);
        if (keyCode == 0) {
            WriteLog("keybd_event", 3, "no key for virtual key 0x%02X on this display", virtualKey);
            return;
        }
        const Bool press = (flags & KEYEVENTF_KEYUP) ? False : True;
        XTestFakeKeyEvent(m_display, keyCode, press, CurrentTime);
        XFlush(m_display);
    }

private:
    bool connect()
    {
        if (m_display != nullptr)
            return true;
        if (m_gaveUp)
            return false;
        m_display = XOpenDisplay(nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (m_display != nullptr &&
            !XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
        if (m_display == nullptr) {
            // Without a desktop there is nobody to type to; say so once, then stay quiet.
            m_gaveUp = true;
            WriteLog("keybd_event", 3, "no X display with the XTest extension: keys are not pressed");
            return false;
        }
        return true;
    }

    std::mutex m_mutex;
    Display* m_display = nullptr;
    bool m_gaveUp = false;
};

} // namespace

KeyboardBackend& defaultKeyboardBackend()
{
    static KeyboardBackend* const backend = new XTestKeyboard;
    return *backend;
}

} // namespace platform
