// The USB device list with the two values of each device's key, read by the real libudev
// code from device trees put in place by umockdev.

#include "platform/usb_devices.h"
#include "tests/support/usb_testbed.h"

#include <QtTest>

using namespace usbtree;

namespace {

// One entry of presentUsbDevices in list order: the device path, then the two values also read
// through the key.
struct Expected {
    QString path;
    QString service;
    QString location;
};

// The instance is the serial number or, for a device without one, its place in the tree such as
// "1-1.3"; the path ends in a fixed #{...} suffix.
QString pathOf(const char* vendorProduct, const char* instance)
{
    return QStringLiteral("\\\\?\\usb#%1#%2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}")
        .arg(QLatin1String(vendorProduct), QLatin1String(instance));
}

// The key as the shared-port check builds it from a path.
QString keyOf(const QString& path)
{
    QString id = path.mid(8, path.size() - 8 - 39).toUpper();
    return QLatin1String(platform::kUsbEnumKey) + id.replace(QLatin1Char('#'), QLatin1Char('\\'));
}

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)

class TestUsbDevices : public QObject
{
    Q_OBJECT

private slots:
    // The whole run stops at once when UsbTestbed::mocked() is false; the message tells how to
    // start it.
    void initTestCase() { QVERIFY2(UsbTestbed::mocked(), "run this test under umockdev-wrapper"); }

    void devicesOfATree_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QList<Expected>>("expected");

        // A hub at "1-1" whose fourth device() argument, 4, appears as Hub_#0004 in the location
        // of devices behind it; its port is the last part of their name, so "1-1.2" gives
        // Port_#0002.Hub_#0004. Devices on the root hub get Hub_#0001.
        const QByteArray hub = rootHub() + device("1-1", "05e3", "0610", 4) + interface("1-1", 0, "hub");
        // The root hub by itself is not listed.
        QTest::newRow("only the root hub") << rootHub() << QList<Expected>{};
        // The serial number keeps its mixed case in the path, while vendor and product ids are
        // lower case; usb-storage is reported as USBSTOR.
        QTest::newRow("stick with a serial number on a hub")
            << hub + device("1-1.2", "0781", "5567", 9, "4c530001AbC")
                   + interface("1-1.2", 0, "usb-storage")
            << QList<Expected>{
                   {pathOf("vid_05e3&pid_0610", "1-1"), "hub", "Port_#0001.Hub_#0001"},
                   {pathOf("vid_0781&pid_5567", "4c530001AbC"), "USBSTOR", "Port_#0002.Hub_#0004"}};
        // Upper-case ids come back lower-case in the path, uas also counts as USBSTOR, and port 12
        // is written as Port_#0012.
        QTest::newRow("uas disk on port 12 of the root hub, upper-case ids")
            << rootHub() + device("1-12", "174C", "55AA", 3, "0000000000A1")
                   + interface("1-12", 0, "uas")
            << QList<Expected>{{pathOf("vid_174c&pid_55aa", "0000000000A1"), "USBSTOR",
                                "Port_#0012.Hub_#0001"}};
        // Two interfaces still give one entry, and the missing serial number is replaced by the
        // place "1-1.3".
        QTest::newRow("keyboard without serial: two usbhid interfaces, named by its place")
            << hub + device("1-1.3", "046d", "c31c", 5) + interface("1-1.3", 0, "usbhid")
                   + interface("1-1.3", 1, "usbhid")
            << QList<Expected>{
                   {pathOf("vid_05e3&pid_0610", "1-1"), "hub", "Port_#0001.Hub_#0001"},
                   {pathOf("vid_046d&pid_c31c", "1-1.3"), "usbhid", "Port_#0003.Hub_#0004"}};
        // USBSTOR wins even though the first interface is btusb.
        QTest::newRow("composite: storage behind another interface still counts")
            << rootHub() + device("1-4", "0bda", "0129", 2, "2010") + interface("1-4", 0, "btusb")
                   + interface("1-4", 1, "usb-storage")
            << QList<Expected>{{pathOf("vid_0bda&pid_0129", "2010"), "USBSTOR", "Port_#0004.Hub_#0001"}};
        // Identical sticks with one serial number share a key; each gives its own values.
        QTest::newRow("twin sticks: on hub 5 listed first, on hub 4")
            << rootHub() + device("1-1", "05e3", "0610", 5) + interface("1-1", 0, "hub")
                   + device("1-1.3", "0781", "5567", 7, "0123456789ABCDEF")
                   + interface("1-1.3", 0, "usb-storage") + device("1-2", "05e3", "0610", 4)
                   + interface("1-2", 0, "hub") + device("1-2.1", "0781", "5567", 8, "0123456789ABCDEF")
                   + interface("1-2.1", 0, "usb-storage")
            << QList<Expected>{
                   {pathOf("vid_05e3&pid_0610", "1-1"), "hub", "Port_#0001.Hub_#0001"},
                   {pathOf("vid_0781&pid_5567", "0123456789ABCDEF"), "USBSTOR", "Port_#0003.Hub_#0005"},
                   {pathOf("vid_05e3&pid_0610", "1-2"), "hub", "Port_#0002.Hub_#0001"},
                   {pathOf("vid_0781&pid_5567", "0123456789ABCDEF"), "USBSTOR", "Port_#0001.Hub_#0004"}};
        // No driver on any interface gives an empty service.
        QTest::newRow("interfaces without a driver")
            << rootHub() + device("1-2", "1234", "abcd", 6, "X") + interface("1-2", 0, nullptr)
                   + interface("1-2", 1, nullptr)
            << QList<Expected>{{pathOf("vid_1234&pid_abcd", "X"), "", "Port_#0002.Hub_#0001"}};
    }
    void devicesOfATree()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QList<Expected>, expected);
        UsbTestbed testbed;
        QVERIFY(testbed.add(tree));

        const QVector<platform::UsbDevice> devices = platform::presentUsbDevices();
        // Sizes are compared first so that the at(i) calls below stay in range.
        QCOMPARE(devices.size(), expected.size());
        platform::UsbDeviceKeys keys(devices);
        for (int i = 0; i < expected.size(); ++i) {
            const Expected& e = expected.at(i);
            QCOMPARE(devices.at(i).devicePath, e.path);
            QCOMPARE(devices.at(i).values.service, e.service);
            QCOMPARE(devices.at(i).values.locationInformation, e.location);
            // Walking the list, each read of a key meets the device at that place.
            const platform::UsbDeviceKey values = keys.read(keyOf(e.path));
            QCOMPARE(values.service, e.service);
            QCOMPARE(values.locationInformation, e.location);
        }
        // Every device has been met: a further read finds none.
        if (!expected.isEmpty())
            QVERIFY(keys.read(keyOf(expected.last().path)).locationInformation.isEmpty());
    }

    void keysOfNoPresentDeviceReadEmpty_data()
    {
        QTest::addColumn<QString>("key");
        const QString enumKey = QLatin1String(platform::kUsbEnumKey);
        // A different serial number, an HID key instead of the USB one, the bare enumeration key
        // and an empty string must all find no device.
        QTest::newRow("other instance") << enumKey + "VID_0781&PID_5567\\4C530002";
        QTest::newRow("other enumeration key")
            << "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Enum\\HID\\VID_0781&PID_5567\\4C530001";
        QTest::newRow("the enumeration key itself") << enumKey;
        QTest::newRow("empty") << QString();
    }
    void keysOfNoPresentDeviceReadEmpty()
    {
        QFETCH(QString, key);
        UsbTestbed testbed;
        QVERIFY(testbed.add(rootHub() + device("1-2", "0781", "5567", 9, "4c530001")
                            + interface("1-2", 0, "usb-storage")));
        platform::UsbDeviceKeys keys(platform::presentUsbDevices());
        const platform::UsbDeviceKey values = keys.read(key);
        // The device's own key, with the separators and case the check may give it.
        const platform::UsbDeviceKey own = keys.read(
            QStringLiteral("hkey_local_machine/system/controlset001/enum/usb/vid_0781&pid_5567#4c530001"));
        // Without this, an empty `values` could also come from a lookup that never matches
        // anything.
        QCOMPARE(own.service, QStringLiteral("USBSTOR"));
        QVERIFY(values.service.isEmpty());
        QVERIFY(values.locationInformation.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUsbDevices)
#include "tst_usb_devices.moc"
