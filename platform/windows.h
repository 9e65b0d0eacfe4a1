#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Top-level windows and window messages, as the single-instance test and the display's
// browser commands use them: find a window by class (and title), send or post it a
// message, and recognise such a message when it reaches the receiving window's
// native-event handler.
namespace platform {

using NativeWindow = unsigned long; // 0: no window

// The class under which the toolkit registers a top-level window with an icon. Where the
// system does not register classes itself, registerTopLevelWindow gives it to a window.
constexpr char kTopLevelWindowClass[] = "Qt5QWindowIcon";

// Messages and the system command that postWindowMessage turns into window-system requests.
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
constexpr unsigned WM_SYSKEYUP = 0x0105;
constexpr std::uintptr_t SC_MAXIMIZE = 0xF030;
// Bit 29 of a key message's lParam, the context code: Alt is held.
constexpr std::intptr_t kKeyContextAlt = std::intptr_t(1) << 29;

struct WindowMessage {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// The first top-level window (shown or hidden) of that class whose title is exactly title;
// 0 when there is none or no window system is reachable.
NativeWindow findTopLevelWindow(const char* className, const QString& title);

// The first top-level window (shown or hidden) of that class, whatever its title.
NativeWindow findTopLevelWindow(const char* className);

// Delivers the message to the window's owner. 0 when delivered, -1 otherwise.
int sendWindowMessage(NativeWindow window, unsigned message, std::uintptr_t wParam,
                      std::intptr_t lParam);

// Queues the message for the window and returns at once: 0 when queued, -1 otherwise.
// WM_SYSCOMMAND with SC_MAXIMIZE asks the window manager to maximise the window;
// WM_SYSKEYDOWN and WM_SYSKEYUP give the window a press or release of the key wParam (a
// virtual-key code), with Alt among the modifiers when lParam holds kKeyContextAlt. Every
// other message travels as sendWindowMessage sends it.
int postWindowMessage(NativeWindow window, unsigned message, std::uintptr_t wParam,
                      std::intptr_t lParam);

// Makes a window of this process findable under kTopLevelWindowClass.
void registerTopLevelWindow(NativeWindow window);

// A native event as the toolkit hands it to a window: true and the message when it is a
// window message sent with sendWindowMessage, false for every other event.
bool decodeWindowMessage(const QByteArray& eventType, const void* nativeEvent,
                         WindowMessage* out);

} // namespace platform
