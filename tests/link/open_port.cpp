/*
 * Helpers for tests of the device's framed reads. OpenPort wires a COMDEV of its own to a display
 * peer through a pseudo-terminal. feed() waits until sent bytes are in the receive ring, and
 * moveRingTo() shifts the ring's positions so that data can straddle its end. Each add…Columns /
 * run…Case pair declares a QTest data table and runs one row of it against the read method passed
 * as a member pointer, so one table can serve any read with that signature.
 */
#include "tests/link/open_port.h"

#include <QElapsedTimer>
#include <QTest>

QByteArray devicePath(int port)
{
    char path[256];
    // The return code is not checked; a path that cannot be formed shows up later as a failed
    // open.
    Com_MakeDeviceName(port, path);
    return QByteArray(path);
}

bool OpenPort::open()
{
    // The port must be in the map before the device path for COM3 is opened.
    return ports.addPort(3, pty.slavePath()) && dev.OpenCom(devicePath(3).constData(), 115200) == 0;
}

bool OpenPort::feed(const QByteArray& bytes)
{
    // The target is counted from what is already unread, so a feed can add to bytes left by an
    // earlier read.
    const int target = dev.unreadCount() + bytes.size();
    display.send(bytes);
    QElapsedTimer timer;
    timer.start();
    while (dev.unreadCount() < target && timer.elapsed() < 5000)
        QTest::qWait(1);
    // Equality is required, so a timeout and bytes beyond those sent both give false.
    return dev.unreadCount() == target;
}

bool OpenPort::moveRingTo(int index)
{
    // The distance forward from the write position, wrapping around. From 0 to 2990 it is 2990
    // zero bytes; to the current position it is 0, and feeding nothing succeeds at once.
    const int steps = (index - dev.writePosition() + COMDEV::kRingSize) % COMDEV::kRingSize;
    if (!feed(QByteArray(steps, '\0')))
        return false;
    unsigned char buffer[64];
    while (dev.unreadCount() > 0) // zeros hold no start byte: each read drops them
        dev.ReadComByHeader(buffer, 64);
    // Both positions must sit at index, so the noise and frame fed next start exactly there.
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
    // The buffer holds 256 bytes, so a row may not ask for a larger read.
    QVERIFY(size <= int(sizeof buffer));
    QCOMPARE((line.dev.*read)(buffer, size), result);
    // Returned bytes are compared only for a positive result. Hex with spaces makes a mismatch
    // readable in the failure message.
    if (result > 0)
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), result).toHex(' '), returned.toHex(' '));
    QCOMPARE(line.dev.unreadCount(), unreadAfter);
}

void addNoiseThenFrameColumns()
{
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("results");
}

namespace {

// The ring moved to "from" (0: left at its start), then noise and frame fed; successive
// reads give results, the last the whole frame, and nothing is left unread.
void checkNoiseThenFrame(int (COMDEV::*read)(unsigned char*, int), int from, const QByteArray& noise,
                         const QByteArray& frame, int size, const QList<int>& results)
{
    OpenPort line;
    QVERIFY(line.open());
    if (from > 0)
        QVERIFY(line.moveRingTo(from));
    QVERIFY(line.feed(noise + frame));
    unsigned char buffer[256] = {};
    QList<int> got;
    // Every read uses the same buffer; only the bytes left after the last read are checked against
    // the frame.
    for (int i = 0; i < results.size(); ++i)
        got << (line.dev.*read)(buffer, size);
    QCOMPARE(got, results);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), frame.size()).toHex(' '), frame.toHex(' '));
    QCOMPARE(line.dev.unreadCount(), 0);
}

} // namespace

void runNoiseThenFrameCase(int (COMDEV::*read)(unsigned char*, int))
{
    QFETCH(QByteArray, noise);
    QFETCH(QByteArray, frame);
    QFETCH(int, size);
    QFETCH(QList<int>, results);
    checkNoiseThenFrame(read, 0, noise, frame, size, results);
}

void addAcrossTheEndColumns()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("size");
}

void runAcrossTheEndCase(int (COMDEV::*read)(unsigned char*, int))
{
    QFETCH(int, from);
    QFETCH(QByteArray, noise);
    QFETCH(QByteArray, frame);
    QFETCH(int, size);
    // Rejects rows whose bytes would not reach past the ring's end, so each row really tests
    // wrapping.
    QVERIFY(from + noise.size() + frame.size() > COMDEV::kRingSize); // the bytes wrap
    checkNoiseThenFrame(read, from, noise, frame, size, {frame.size()});
}
