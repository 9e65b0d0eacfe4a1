#pragma once
// For the tests that run under umockdev-wrapper: device trees of bus 1, described in
// umockdev's text format and put in place of the machine's /sys for libudev.

#include <QByteArray>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace usbtree {

// The root hub "usb1" (device number 1).
QByteArray rootHub();
// A device named by its place, "1-1" (port 1 of the root hub), "1-1.4" (port 4 of the
// hub "1-1"), ...; serial may be null.
QByteArray device(const char* name, const char* vendor, const char* product, int devnum,
                  const char* serial = nullptr);
// Interface 1.<number> of a device, bound to driver (null: no driver).
QByteArray interface(const char* device, int number, const char* driver);

} // namespace usbtree

class UsbTestbed
{
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    // True when the process runs with umockdev's preload library, without which libudev
    // would read the machine's own devices.
    static bool mocked();
    bool add(const QByteArray& description);
    // Removes every device: the machine has no USB devices from then on.
    void clear();

private:
    UMockdevTestbed* m_testbed;
};
