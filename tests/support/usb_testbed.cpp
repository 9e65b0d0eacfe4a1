/*
 * Writes USB device descriptions for bus 1 in umockdev's text format and hands them to a umockdev
 * testbed. pathOf turns a device name into its sysfs path by walking up to the root hub. record
 * writes the path and property lines, and rootHub, device and interface add attribute and
 * driver-link lines, each ending in a blank line. UsbTestbed owns one testbed, created in its
 * constructor and released in its destructor.
 */
#include "tests/support/usb_testbed.h"

#include <umockdev.h>

#include <QDebug>
#include <QString>

namespace usbtree {

namespace {

QByteArray pathOf(const QByteArray& name)
{
    if (name == "usb1")
        return "/devices/pci0000:00/0000:00:14.0/usb1";
    // The last '.' or '-' separates the parent: "1-1.4" gives "1-1", whose '-' leads to usb1, so
    // the path ends in "usb1/1-1/1-1.4".
    const int cut = qMax(name.lastIndexOf('.'), name.lastIndexOf('-'));
    const QByteArray parent = name.at(cut) == '-' ? QByteArray("usb1") : name.left(cut);
    return pathOf(parent) + '/' + name;
}

QByteArray record(const QByteArray& path, const char* type)
{
    return "P: " + path + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=" + type + "\n";
}

} // namespace

QByteArray rootHub()
{
    return record(pathOf("usb1"), "usb_device")
           + "A: idVendor=1d6b\nA: idProduct=0002\nA: devnum=1\nA: serial=0000:00:14.0\n\n";
}

QByteArray device(const char* name, const char* vendor, const char* product, int devnum,
                  const char* serial)
{
    QByteArray text = record(pathOf(name), "usb_device");
    text += "A: idVendor=" + QByteArray(vendor) + "\nA: idProduct=" + QByteArray(product)
            + "\nA: devnum=" + QByteArray::number(devnum) + "\n";
    if (serial != nullptr)
        text += "A: serial=" + QByteArray(serial) + "\n";
    return text + "\n";
}

QByteArray interface(const char* device, int number, const char* driver)
{
    // For example, device "1-1" and number 0 give "1-1:1.0", placed under the device's own path.
    const QByteArray name = QByteArray(device) + ":1." + QByteArray::number(number);
    QByteArray text = record(pathOf(device) + '/' + name, "usb_interface");
    if (driver != nullptr)
        text += "L: driver=../../../../../../../bus/usb/drivers/" + QByteArray(driver) + "\n";
    return text + "\n";
}

} // namespace usbtree

UsbTestbed::UsbTestbed() : m_testbed(umockdev_testbed_new()) {}

UsbTestbed::~UsbTestbed()
{
    g_object_unref(m_testbed);
}

bool UsbTestbed::mocked()
{
    // Only the text of LD_PRELOAD is checked, not whether the library actually loaded.
    return qgetenv("LD_PRELOAD").contains("libumockdev-preload");
}

bool UsbTestbed::add(const QByteArray& description)
{
    GError* error = nullptr;
    // On failure the GError's message is logged, the error freed, and false returned.
    if (umockdev_testbed_add_from_string(m_testbed, description.constData(), &error))
        return true;
    qWarning() << "umockdev:" << (error != nullptr ? error->message : "failed");
    if (error != nullptr)
        g_error_free(error);
    return false;
}

void UsbTestbed::clear()
{
    umockdev_testbed_clear(m_testbed);
}
