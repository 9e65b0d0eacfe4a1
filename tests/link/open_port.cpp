#include "tests/link/open_port.h"

#include <QElapsedTimer>
#include <QTest>

QByteArray devicePath(int port)
{
    char path[256];
    Com_MakeDeviceName(port, path);
    return QByteArray(path);
}

bool OpenPort::open()
{
    return ports.addPort(3, pty.slavePath()) && dev.OpenCom(devicePath(3).constData(), 115200) == 0;
}

bool OpenPort::feed(const QByteArray& bytes)
{
    const int target = dev.unreadCount() + bytes.size();
    display.send(bytes);
    QElapsedTimer timer;
    timer.start();
    while (dev.unreadCount() < target && timer.elapsed() < 5000)
        QTest::qWait(1);
    return dev.unreadCount() == target;
}

bool OpenPort::moveRingTo(int index)
{
    const int steps = (index - dev.writePosition() + COMDEV::kRingSize) % COMDEV::kRingSize;
    if (!feed(QByteArray(steps, '\0')))
        return false;
    unsigned char buffer[64];
    while (dev.unreadCount() > 0) // zeros hold no start byte: each read drops them
        dev.ReadComByHeader(buffer, 64);
    return dev.readPosition() == index && dev.writePosition() == index;
}

void addFramedReadColumns()
{
    QTest::addColumn<QByteArray>("ring");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("returned");
    QTest::addColumn<int>("unreadAfter");
}

void runFramedReadCase(int (COMDEV::*read)(unsigned char*, int))
{
    QFETCH(QByteArray, ring);
    QFETCH(int, size);
    QFETCH(int, result);
    QFETCH(QByteArray, returned);
    QFETCH(int, unreadAfter);
    OpenPort line;
    QVERIFY(line.open());
    QVERIFY(line.feed(ring));
    unsigned char buffer[256] = {};
    QVERIFY(size <= int(sizeof buffer));
    QCOMPARE((line.dev.*read)(buffer, size), result);
    if (result > 0)
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), result).toHex(' '), returned.toHex(' '));
    QCOMPARE(line.dev.unreadCount(), unreadAfter);
}
