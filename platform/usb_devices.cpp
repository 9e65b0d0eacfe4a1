#include "platform/usb_devices.h"

namespace platform {

namespace {

// Key names are compared with both separators the key text may hold, ignoring case.
QString normalisedKey(QString key)
{
    key.replace(QLatin1Char('/'), QLatin1Char('\\')).replace(QLatin1Char('#'), QLatin1Char('\\'));
    return key.toUpper();
}

} // namespace

UsbDeviceKeys::UsbDeviceKeys(const QVector<UsbDevice>& devices)
{
    const QString prefix = normalisedKey(QLatin1String(kUsbEnumKey));
    for (const UsbDevice& device : devices)
        m_values[prefix + normalisedKey(device.keyName)].push_back(device.values);
}

UsbDeviceKey UsbDeviceKeys::read(const QString& key)
{
    const QString name = normalisedKey(key);
    const auto values = m_values.constFind(name);
    if (values == m_values.constEnd())
        return {};
    const int n = m_reads[name]++;
    return n < values->size() ? values->at(n) : UsbDeviceKey();
}

} // namespace platform
