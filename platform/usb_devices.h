#pragma once

#include <QString>
#include <QStringList>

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

// Device paths in enumeration order; empty when the devices cannot be listed.
QStringList usbDeviceInterfacePaths();

struct UsbDeviceKey {
    QString service;
    QString locationInformation;
};

// The values of the device key named by key (compared as the registry does, ignoring
// case); a key of no present device reads as two empty texts.
UsbDeviceKey readUsbDeviceKey(const QString& key);

} // namespace platform
