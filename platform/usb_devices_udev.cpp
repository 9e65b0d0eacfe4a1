/*
 * Lists the USB devices present through libudev, in the form usb_devices.h describes. A single
 * scan of the "usb" subsystem yields both devices and interfaces. Each device below a hub gets its
 * path, key name and location at once and is indexed by its syspath. Interfaces are set aside and
 * matched to their owning device afterwards to collect its drivers. Service is then derived and
 * the devices are returned in scan order.
 */
#include "platform/usb_devices.h"

#include <libudev.h>

#include <QHash>

#include <memory>
#include <vector>

namespace platform {

namespace {

// What the walk learns of a device before its values are known.
struct FoundDevice {
    UsbDevice device;
    // Filled from the device's interfaces, and turned into the Service value at the end.
    QString firstDriver;
    bool massStorage = false;
};

// Overloads let one deleter type serve every UdevPtr.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

QString text(const char* value)
{
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

// "1-1.4" is port 4 of the hub "1-1"; "1-3" port 3 of the root hub of bus 1.
int portNumber(const QString& sysname)
{
    // "1-1.4": the last '.' is at 3 and the last '-' at 1, so the cut is at 3 and the port is 4.
    // "1-3" cuts at 1 and gives 3. With neither sign, the cut is -1 and the whole name is parsed.
    const int cut = qMax(sysname.lastIndexOf(QLatin1Char('.')), sysname.lastIndexOf(QLatin1Char('-')));
    bool ok = false;
    const int port = sysname.mid(cut + 1).toInt(&ok);
    // A name whose tail is not a number gives port 0.
    return ok ? port : 0;
}

bool isMassStorageDriver(const QString& driver)
{
    return driver == QLatin1String("usb-storage") || driver == QLatin1String("uas");
}

} // namespace

QVector<UsbDevice> presentUsbDevices()
{
    QVector<FoundDevice> devices;
    UdevPtr<udev> context(udev_new());
    if (!context)
        return {};
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "usb") < 0
        || udev_enumerate_scan_devices(enumerate.get()) < 0)
        return {};

    // Kept owned until after the walk, since an interface's owning device may come later in the
    // scan.
    std::vector<UdevPtr<udev_device>> interfaces;
    // Maps a device's syspath to its index in devices.
    QHash<QString, int> bySyspath;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device)
            continue;
        const QString type = text(udev_device_get_devtype(device.get()));
        if (type == QLatin1String("usb_interface")) {
            interfaces.push_back(std::move(device));
            continue;
        }
        if (type != QLatin1String("usb_device"))
            continue;
        // Owned by the device; a root hub has no hub above it and no port.
        udev_device* hub =
            udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
        if (hub == nullptr)
            continue;

        UsbDevice found;
        const QString syspath = text(udev_device_get_syspath(device.get()));
        const QString sysname = text(udev_device_get_sysname(device.get()));
        const QString vendor = text(udev_device_get_sysattr_value(device.get(), "idVendor"));
        const QString product = text(udev_device_get_sysattr_value(device.get(), "idProduct"));
        QString instance = text(udev_device_get_sysattr_value(device.get(), "serial"));
        // Without a serial number, the sysname keeps identical devices apart.
        if (instance.isEmpty())
            instance = sysname;
        // Vendor and product are lowercased here, but kept as read in the key name.
        found.devicePath = QStringLiteral("\\\\?\\usb#vid_%1&pid_%2#%3#%4")
                               .arg(vendor.toLower(), product.toLower(), instance,
                                    QLatin1String(kUsbDeviceInterfaceClass));
        found.keyName = QStringLiteral("VID_%1&PID_%2\\%3").arg(vendor, product, instance);
        // A missing or non-numeric devnum gives hub number 0.
        const int hubNumber = text(udev_device_get_sysattr_value(hub, "devnum")).toInt();
        // Sysname "1-1.4" on a hub with devnum 3 gives "Port_#0004.Hub_#0003".
        found.values.locationInformation = QStringLiteral("Port_#%1.Hub_#%2")
                                               .arg(portNumber(sysname), 4, 10, QLatin1Char('0'))
                                               .arg(hubNumber, 4, 10, QLatin1Char('0'));
        // Taken before the push, this size is the new element's index.
        bySyspath.insert(syspath, devices.size());
        devices.push_back({found, QString(), false});
    }

    // Matched after the walk, when every device is known.
    for (const auto& interface : interfaces) {
        const QString driver = text(udev_device_get_driver(interface.get()));
        udev_device* owner =
            udev_device_get_parent_with_subsystem_devtype(interface.get(), "usb", "usb_device");
        // Interfaces that are not bound to a driver are ignored.
        if (driver.isEmpty() || owner == nullptr)
            continue;
        const auto at = bySyspath.constFind(text(udev_device_get_syspath(owner)));
        if (at == bySyspath.constEnd())
            continue;
        FoundDevice& device = devices[*at];
        // The first bound interface in scan order names the driver.
        if (device.firstDriver.isEmpty())
            device.firstDriver = driver;
        // Any one mass-storage interface makes the service USBSTOR, whatever the first driver was.
        device.massStorage = device.massStorage || isMassStorageDriver(driver);
    }

    QVector<UsbDevice> described;
    described.reserve(devices.size());
    for (FoundDevice& found : devices) {
        // A device with no bound interface gets an empty Service.
        found.device.values.service = found.massStorage ? QStringLiteral("USBSTOR") : found.firstDriver;
        described.push_back(std::move(found.device));
    }
    return described;
}

} // namespace platform
