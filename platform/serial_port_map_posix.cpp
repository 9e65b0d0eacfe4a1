/*
 * Maps COM names to tty paths on POSIX. When QUORVEL_SERIAL_DIR is set, its COM<n> entries decide
 * everything; otherwise listedPorts rebuilds the map from Qt's port list on every call, so names
 * can shift as adapters come and go.
 */
#include "platform/serial_port.h"

#include <QCollator>
#include <QDir>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

const QRegularExpression kComName(QStringLiteral("^COM([0-9]+)$"));
const QRegularExpression kBuiltIn(QStringLiteral("^ttyS([0-9]+)$"));

QString mapFolder() { return qEnvironmentVariable("QUORVEL_SERIAL_DIR"); }

// COM name -> tty path for the ports Qt lists.
std::vector<std::pair<QString, QString>> listedPorts()
{
    std::vector<std::pair<QString, QString>> map;
    QList<QSerialPortInfo> others;
    // Starting at 1 means that, with no ttyS ports, the other ports begin at COM1.
    int next = 1;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QRegularExpressionMatch m = kBuiltIn.match(info.portName());
        if (!m.hasMatch()) {
            others.append(info);
            continue;
        }
        // For example, ttyS3 becomes COM4 and raises next to 5, so the first other port is COM5
        // unless a higher ttyS exists.
        const int number = m.captured(1).toInt() + 1;
        map.emplace_back(QStringLiteral("COM%1").arg(number), info.systemLocation());
        next = std::max(next, number + 1);
    }
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric mode puts ttyUSB2 before ttyUSB10, which keeps the numbering stable as names grow.
    std::sort(others.begin(), others.end(), [&](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return numeric.compare(a.portName(), b.portName()) < 0;
    });
    for (const QSerialPortInfo& info : others)
        map.emplace_back(QStringLiteral("COM%1").arg(next++), info.systemLocation());
    return map;
}

} // namespace

QStringList serialPortNames()
{
    QStringList names;
    const QString folder = mapFolder();
    if (!folder.isEmpty()) {
        // Links to nothing are listed too: a port that is there but does not open.
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::System);
        for (const QString& entry : entries)
            if (kComName.match(entry).hasMatch())
                names << entry;
        return names;
    }
    for (const auto& port : listedPorts())
        names << port.first;
    return names;
}

QString serialPortLocation(const QString& comName)
{
    // A name not of the form COM<digits> gives "" in both modes.
    if (!kComName.match(comName).hasMatch())
        return {};
    const QString folder = mapFolder();
    // The path is returned without checking that it exists, which matches the listing of dangling
    // links.
    if (!folder.isEmpty())
        return QDir(folder).filePath(comName);
    for (const auto& port : listedPorts())
        if (port.first == comName)
            return port.second;
    return {};
}

} // namespace platform
