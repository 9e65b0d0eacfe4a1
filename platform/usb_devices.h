#pragma once

#include <QHash>
#include <QString>
#include <QVector>

// The USB devices present, as the shared-port check asks for them: the device paths of the
// USB device interface class, and two values of each device's key under the enumeration
// key of the registry.
//
// Linux backend (libudev): every usb_device that sits on a hub port (root hubs have none)
// is one device. Its path is "\\?\usb#vid_<idVendor>&pid_<idProduct>#<instance>#<class>",
// the instance being its serial number, else its sysfs name. "Service" is "USBSTOR" when
// one of its interfaces is bound to a mass-storage driver (usb-storage or uas), else the
// first bound interface driver's name; "LocationInformation" is "Port_#PPPP.Hub_#HHHH",
// its port on the parent hub and that hub's device number.
namespace platform {

// The device interface class of USB devices, closing every device path (39 characters
// with the number sign before it).
constexpr char kUsbDeviceInterfaceClass[] = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Enumeration key of USB devices; a device's key follows it as "VID_xxxx&PID_xxxx\<instance>".
constexpr char kUsbEnumKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Enum\\USB\\";

struct UsbDeviceKey {
    QString service;
    QString locationInformation;
};

// One present device: its device path, its key's name after kUsbEnumKey, and the values
// read from this device itself.
struct UsbDevice {
    QString devicePath;
    QString keyName;
    UsbDeviceKey values;
};

// Every present device, each described once, in enumeration order; empty when the devices
// cannot be listed.
QVector<UsbDevice> presentUsbDevices();

// The device keys of one reading of the devices. Identical sticks often report one serial
// number and so share a key: the n-th read of such a key gives the n-th of those devices
// in enumeration order, so a walk over the device list meets each device's own values.
class UsbDeviceKeys
{
public:
    explicit UsbDeviceKeys(const QVector<UsbDevice>& devices);

    // The values under key (compared as the registry does, ignoring case); a key of no
    // present device, or read more often than devices carry it, gives two empty texts.
    UsbDeviceKey read(const QString& key);

private:
    QHash<QString, QVector<UsbDeviceKey>> m_values;
    QHash<QString, int> m_reads;
};

} // namespace platform
