#pragma once

// Synthetic key presses in the vocabulary the protocol and request code speak: virtual-key
// codes, scan codes, key-down/key-up flags and an extra-information word per event. The
// events go to whatever window has the keyboard focus.

#include <cstdint>

namespace platform {

// Virtual-key codes (the values the display's commands are written against).
constexpr unsigned char VK_BACK = 0x08;
constexpr unsigned char VK_TAB = 0x09;
constexpr unsigned char VK_RETURN = 0x0D;
constexpr unsigned char VK_SHIFT = 0x10;
constexpr unsigned char VK_CONTROL = 0x11;
constexpr unsigned char VK_MENU = 0x12; // Alt
constexpr unsigned char VK_ESCAPE = 0x1B;
constexpr unsigned char VK_SPACE = 0x20;
constexpr unsigned char VK_PRIOR = 0x21; // Page Up
constexpr unsigned char VK_NEXT = 0x22;  // Page Down
constexpr unsigned char VK_END = 0x23;
constexpr unsigned char VK_HOME = 0x24;
constexpr unsigned char VK_LEFT = 0x25;
constexpr unsigned char VK_UP = 0x26;
constexpr unsigned char VK_RIGHT = 0x27;
constexpr unsigned char VK_DOWN = 0x28;
constexpr unsigned char VK_VOLUME_MUTE = 0xAD;
constexpr unsigned char VK_VOLUME_DOWN = 0xAE;
constexpr unsigned char VK_VOLUME_UP = 0xAF;
constexpr unsigned char VK_OEM_PLUS = 0xBB;  // the "=+" key
constexpr unsigned char VK_OEM_MINUS = 0xBD; // the "-_" key

// Event flags.
constexpr unsigned long KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr unsigned long KEYEVENTF_KEYUP = 0x0002;

// Mapping kinds of MapVirtualKeyW; only virtual key to scan code is offered.
constexpr unsigned MAPVK_VK_TO_VSC = 0;

// One key event. The scan code and the extra information travel with the event; a backend
// that has no use for them ignores them.
void keybd_event(unsigned char virtualKey, unsigned char scanCode, unsigned long flags,
                 std::uintptr_t extraInfo);

// The set-1 scan code of a virtual key (without an E0 prefix); 0 for keys without one and
// for any other mapping kind.
unsigned MapVirtualKeyW(unsigned code, unsigned mapType);

// Where the events go. The default backend presses real keys on the desktop.
class KeyboardBackend
{
public:
    virtual ~KeyboardBackend() = default;
    virtual void keyEvent(unsigned char virtualKey, unsigned char scanCode, unsigned long flags,
                          std::uintptr_t extraInfo) = 0;
};

// Installs a backend (tests record events with one); nullptr goes back to the default.
// The backend must outlive its use; the caller installs it before any thread presses keys.
void setKeyboardBackend(KeyboardBackend* backend);

// The desktop's own backend, created on first use and never destroyed.
KeyboardBackend& defaultKeyboardBackend();

} // namespace platform
