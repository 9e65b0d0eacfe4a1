// COMDEV over a pseudo-terminal: opening and closing by the port map, the reader thread
// and the receive ring. The display peer plays the far end.

#include "common/log.h"
#include "tests/link/open_port.h"
#include "tests/support/log_capture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cstring>

#include <pty.h>
#include <unistd.h>

namespace {

int threadCount() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

} // namespace

class TestSerialDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The reader's byte-level lines show how it takes the queue apart.
        QVERIFY(QDir().mkpath("log"));
        WriteLog("TestSerialDevice", 6, "start"); // the file is emptied now, before any capture
    }

    void deviceNames_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("0") << 0 << 0 << QByteArray();
        QTest::newRow("3") << 3 << 0 << QByteArray("\\\\.\\COM3");
        QTest::newRow("12") << 12 << 0 << QByteArray("\\\\.\\COM12");
        QTest::newRow("-1") << -1 << -11 << QByteArray("untouched");
    }
    void deviceNames()
    {
        QFETCH(int, port);
        QFETCH(int, result);
        QFETCH(QByteArray, path);
        char out[256];
        std::memset(out, 'x', sizeof out);
        std::strcpy(out, "untouched");
        QCOMPARE(Com_MakeDeviceName(port, out), result);
        QCOMPARE(QByteArray(out), path);
        if (result == 0)
            QCOMPARE(out[255], '\0'); // filled whole
        QCOMPARE(Com_MakeDeviceName(1, nullptr), -11);
    }

    void failedOpens_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("no such entry") << devicePath(4);
        QTest::newRow("link to nothing") << devicePath(5);
        QTest::newRow("not a COM name") << QByteArray("/dev/ttyS0");
        QTest::newRow("port 0") << devicePath(0);
    }
    void failedOpens()
    {
        QFETCH(QByteArray, path);
        PortMapDir ports;
        QVERIFY(ports.addPort(5, ports.path() + "/gone"));
        COMDEV dev;
        QCOMPARE(dev.OpenCom(path.constData(), 115200), -9);
        QVERIFY(dev.IsOpen()); // the invalid handle counts as open until the next close
        QCOMPARE(dev.WriteCom("x", 1), -11);
        unsigned char buffer[64];
        QCOMPARE(dev.ReadComByHeader(buffer, 64), -1);
        QCOMPARE(dev.ReadRa2Ra3ComByHeader(buffer, 256), -2);
        QCOMPARE(dev.CloseCom(), 0);
        QVERIFY(!dev.IsOpen());
    }

    void nullPathLeavesEverything()
    {
        OpenPort line;
        QVERIFY(line.open());
        g_comReaderRunning = 1;
        QCOMPARE(line.dev.OpenCom(nullptr, 115200), -8);
        QCOMPARE(g_comReaderRunning.load(), 1);
        QVERIFY(line.dev.IsOpen());
        QCOMPARE(line.dev.WriteCom("ab", 2), 2);
        QVERIFY(line.display.waitForBytes(2, 3000));
    }

    void closedStateValues()
    {
        COMDEV dev;
        QCOMPARE(dev.baudRate(), 0);
        dev.CloseCom();
        QCOMPARE(dev.baudRate(), 115200);
        QCOMPARE(dev.dataBits(), 8);
        QCOMPARE(dev.stopBits(), '1');
        QCOMPARE(dev.parity(), 'N');
        QCOMPARE(dev.WriteCom("a", 1), -11);
    }

    void writesReachTheDisplay()
    {
        OpenPort line;
        QVERIFY(line.open());
        QCOMPARE(line.dev.parity(), '\0');
        QCOMPARE(line.dev.WriteCom(nullptr, 3), -11);
        QCOMPARE(line.dev.WriteCom("abc", 0), -11);
        const QByteArray bytes = peer::newerFrame(0x93, peer::kRequest) + '\0';
        QCOMPARE(line.dev.WriteCom(bytes.constData(), bytes.size()), 13);
        QVERIFY(line.display.waitForBytes(13, 3000));
        QCOMPARE(line.display.received(), bytes);
    }

    void queueTakenInChunksOfAtMost120()
    {
        OpenPort line;
        QVERIFY(line.open());
        line.display.send(QByteArray(500, 'q'));
        QTRY_COMPARE_WITH_TIMEOUT(line.dev.unreadCount(), 500, 5000);
        QCOMPARE(line.dev.writePosition(), 500);

        QFile log("log/pcv_log.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QRegularExpression get(QStringLiteral("\\[COMDEV::ReadThread\\(\\)\\]get\\[(\\d+)\\]"));
        int reads = 0, total = 0;
        for (auto it = get.globalMatch(QString::fromLatin1(log.readAll())); it.hasNext();) {
            const int n = it.next().captured(1).toInt();
            QVERIFY2(n >= 1 && n <= 120, qPrintable(QString::number(n)));
            ++reads;
            total += n;
        }
        QVERIFY(total >= 500); // earlier cases' bytes may be in the log too
        QVERIFY(reads >= 5);
    }

    void reopenClearsTheRing()
    {
        OpenPort line;
        QVERIFY(line.open());
        line.display.send(peer::newerFrame(0x70, peer::kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(line.dev.unreadCount(), 12, 5000);
        QCOMPARE(line.dev.OpenCom(devicePath(3), 115200), 0);
        QCOMPARE(line.dev.unreadCount(), 0);
        QCOMPARE(line.dev.readPosition(), 0);
        QCOMPARE(line.dev.writePosition(), 0);
        unsigned char buffer[64];
        QCOMPARE(line.dev.ReadComByHeader(buffer, 64), -1);
        // The new reader serves the reopened port.
        line.display.send(peer::newerFrame(0x71, peer::kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(line.dev.unreadCount(), 12, 5000);
    }

    // The reader's chunk may arrive in pieces; wherever it is cut, the ring must come out
    // the same.
    void ringWraps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("writeAfter");
        QTest::newRow("2990 + 20") << 2990 << 10;
        QTest::newRow("ends at 2999") << 2980 << 0;
    }
    void ringWraps()
    {
        QFETCH(int, from);
        QFETCH(int, writeAfter);
        OpenPort line;
        QVERIFY(line.open());
        QVERIFY(line.moveRingTo(from));
        // A 20-byte frame, so that the framed read hands back every byte the chunk left.
        const QByteArray chunk = peer::newerFrame(0x30, 0x31, "23456789");
        QCOMPARE(chunk.size(), 20);
        QVERIFY(line.feed(chunk));
        QCOMPARE(line.dev.writePosition(), writeAfter);
        unsigned char buffer[64];
        QCOMPARE(line.dev.ReadComByHeader(buffer, 64), 20);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), 20), chunk);
        QCOMPARE(line.dev.readPosition(), writeAfter);
        QCOMPARE(line.dev.unreadCount(), 0);
    }

    void burstLargerThanTheRingLosesNothing()
    {
        // 12-byte frames tile the ring exactly and a 12-byte buffer takes one whole frame,
        // also across the ring's end, so every byte of the burst is accounted for.
        const int count = 700;
        QByteArray burst;
        for (int i = 0; i < count; ++i)
            burst += peer::newerFrame(static_cast<unsigned char>(i & 0xFF), static_cast<unsigned char>(i >> 8));
        OpenPort line;
        QVERIFY(line.open());
        line.display.send(burst);
        QTRY_COMPARE_WITH_TIMEOUT(line.dev.unreadCount(), COMDEV::kRingSize, 5000);
        QTest::qWait(50);
        QCOMPARE(line.dev.unreadCount(), COMDEV::kRingSize); // full, and nothing written over

        QByteArray got;
        unsigned char buffer[12];
        QElapsedTimer timer;
        timer.start();
        while (got.size() < burst.size() && timer.elapsed() < 10000) {
            const int n = line.dev.ReadComByHeader(buffer, 12);
            if (n > 0)
                got.append(reinterpret_cast<char*>(buffer), n);
        }
        QCOMPARE(got.size(), burst.size());
        QVERIFY(got == burst);
    }

    void closeEndsTheReader()
    {
        const int before = threadCount();
        OpenPort line;
        QVERIFY(line.open());
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() > before, 5000); // reader (and the peer)
        const int running = threadCount();
        line.dev.CloseCom();
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), running - 1, 5000);
    }

    // The far end goes away for good (the display's end of the line closed): the reader
    // looks again at most ten times a second instead of spinning, and logs it once.
    void hungUpPortIsPolledTenTimesASecond()
    {
        int master = -1, slave = -1;
        char name[128] = {};
        QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
        PortMapDir ports;
        QVERIFY(ports.addPort(3, name));
        LogCapture log;
        COMDEV dev;
        QCOMPARE(dev.OpenCom(devicePath(3), 115200), 0);
        ::close(slave);
        ::close(master);

        QTRY_VERIFY_WITH_TIMEOUT(dev.hungUpPolls() > 0, 5000);
        const unsigned before = dev.hungUpPolls();
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(1000);
        const unsigned polls = dev.hungUpPolls() - before;
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(polls <= elapsed / 100 + 2, qPrintable(QString("%1 polls in %2 ms").arg(polls).arg(elapsed)));
        QCOMPARE(log.messages("COMDEV::ReadThread").filter("hung up").size(), 1);

        const int running = threadCount();
        dev.CloseCom(); // also ends the reader's pause
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), running - 1, 5000);
    }

    void secondOpenOfAnOpenPortFails()
    {
        if (geteuid() == 0)
            QSKIP("the exclusive open does not bind a privileged user");
        OpenPort line;
        QVERIFY(line.open());
        COMDEV other;
        QCOMPARE(other.OpenCom(devicePath(3), 115200), -9);
    }
};

QTEST_GUILESS_MAIN(TestSerialDevice)
#include "tst_serial_device.moc"
