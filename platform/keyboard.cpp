#include "platform/keyboard.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<KeyboardBackend*> s_backend{nullptr};

struct ScanCode {
    unsigned char virtualKey;
    unsigned char scanCode;
};

// Set-1 make codes of a standard keyboard. The extended keys (arrows, Page Up, the media
// keys) share their low byte with keypad or letter keys; the E0 prefix is the extended flag.
constexpr ScanCode kScanCodes[] = {
    {VK_BACK, 0x0E},        {VK_TAB, 0x0F},         {VK_RETURN, 0x1C},      {VK_SHIFT, 0x2A},
    {VK_CONTROL, 0x1D},     {VK_MENU, 0x38},        {VK_ESCAPE, 0x01},      {VK_SPACE, 0x39},
    {VK_PRIOR, 0x49},       {VK_NEXT, 0x51},        {VK_END, 0x4F},         {VK_HOME, 0x47},
    {VK_LEFT, 0x4B},        {VK_UP, 0x48},          {VK_RIGHT, 0x4D},       {VK_DOWN, 0x50},
    {VK_VOLUME_MUTE, 0x20}, {VK_VOLUME_DOWN, 0x2E}, {VK_VOLUME_UP, 0x30},   {VK_OEM_PLUS, 0x0D},
    {VK_OEM_MINUS, 0x0C},
};

} // namespace

void keybd_event(unsigned char virtualKey, unsigned char scanCode, unsigned long flags,
                 std::uintptr_t extraInfo)
{
    KeyboardBackend* backend = s_backend.load(std::memory_order_acquire);
    if (backend == nullptr)
        backend = &defaultKeyboardBackend();
    backend->keyEvent(virtualKey, scanCode, flags, extraInfo);
}

unsigned MapVirtualKeyW(unsigned code, unsigned mapType)
{
    if (mapType != MAPVK_VK_TO_VSC)
        return 0;
    for (const ScanCode& entry : kScanCodes) {
        if (entry.virtualKey == code)
            return entry.scanCode;
    }
    return 0;
}

void setKeyboardBackend(KeyboardBackend* backend)
{
    s_backend.store(backend, std::memory_order_release);
}

} // namespace platform
