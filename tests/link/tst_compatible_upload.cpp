// The compatible family's upload against the display peer: the frames on the line, the
// announcements and waits, and what becomes of the handed-over list.

#include "link/compatible_upload.h"
#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "tests/link/open_link.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// "#clear" as the list's first payload, then "#" and a name per entry, as hexadecimal text.
const QByteArray kClear = peer::hexText("#clear");

QByteArray entry(const QString& name)
{
    return peer::hexText("#" + name);
}

void handOver(const QList<QByteArray>& payloads)
{
    OPS_SndAppToRa2Ra3(payloads.size(), toCharLists(payloads));
    g_sendRa2Ra3Request = -1; // the test plays the protocol thread
}

QByteArray uploadFrames(const QList<QByteArray>& payloads)
{
    QByteArray line;
    for (const QByteArray& payload : payloads)
        line += peer::compatibleFrame(payload, peer::pcHeader());
    return line;
}

// Signal values with the time each came, on the thread that emitted them.
struct Announcements {
    QList<int> values;
    QList<qint64> atMs;
};

// A line on which the write of one byte (counted over the whole upload) fails a number of
// times before it goes.
struct FlakyByte {
    int index = -1;
    int failures = 0;
    int written = 0;
};
FlakyByte s_flaky;

int flakyWrite(COMDEV* device, const void* bytes, int length)
{
    if (s_flaky.written == s_flaky.index && s_flaky.failures > 0) {
        --s_flaky.failures;
        return 1;
    }
    ++s_flaky.written;
    return Ra2Ra3Com_Write(device, bytes, length);
}

} // namespace

class TestCompatibleUpload : public LinkTest
{
    Q_OBJECT

private slots:
    void upload()
    {
        // 60 characters after "#" fill a frame's 244 payload bytes exactly.
        const QList<QByteArray> payloads{kClear, entry("中文"), entry(QString(60, 'x'))};
        handOver(payloads);
        QElapsedTimer clock;
        clock.start();
        Announcements totals;
        auto c = connect(PUB_SS, &PUBComClass::SignalTotalPkgNum, this, [&](int total) {
            totals.values << total;
            totals.atMs << clock.elapsed();
        });
        QSignalSpy currents(PUB_SS, SIGNAL(SignalCurrentPkgNum(int)));

        const int result = Ops_WriteRa2Ra3Files(&g_comDev);
        const qint64 elapsed = clock.elapsed();
        disconnect(c);

        QCOMPARE(result, 0);
        QCOMPARE(m_link->display.received().toHex(' '), uploadFrames(payloads).toHex(' '));
        QVERIFY(m_link->display.received().startsWith(
            QByteArray::fromHex("aa551e0000020003") + "00230063006c006500610072" + QByteArray::fromHex("050555aa")));
        QCOMPARE(peer::compatibleFrame(payloads.at(2), peer::pcHeader()).size(), 256);
        QCOMPARE(totals.values, (QList<int>{3, 3}));
        QVERIFY(totals.atMs.at(1) - totals.atMs.at(0) >= 1000);
        QCOMPARE(currents.count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(currents.at(i).at(0).toInt(), i + 1);
        // 10 ms after every byte, 100 ms after every entry, 1000 ms between the totals.
        const int bytes = uploadFrames(payloads).size();
        QVERIFY2(elapsed >= 1000 + bytes * 10 + 3 * 100, qPrintable(QString::number(elapsed)));
        QVERIFY(g_appNameList.isEmpty());
        QCOMPARE(int(g_appCount), 0);
        QCOMPARE(g_transferStatus, 0);
        QCOMPARE(g_totalPkgNum, 0);
        QCOMPARE(g_currentPkgNum, 0);
    }

    void emptyList()
    {
        handOver({});
        QSignalSpy totals(PUB_SS, SIGNAL(SignalTotalPkgNum(int)));
        QSignalSpy currents(PUB_SS, SIGNAL(SignalCurrentPkgNum(int)));

        QCOMPARE(Ops_WriteRa2Ra3Files(&g_comDev), 0);
        QTest::qWait(100);

        QCOMPARE(m_link->display.received(), QByteArray());
        QCOMPARE(totals.count(), 2);
        QCOMPARE(totals.at(0).at(0).toInt(), 0);
        QCOMPARE(totals.at(1).at(0).toInt(), 0);
        QCOMPARE(currents.count(), 0);
        QCOMPARE(g_transferStatus, 0);
    }

    // The display keeps its whole list: not even the clear payload goes out.
    void payloadTooLongForAFrame()
    {
        const QList<QByteArray> payloads{kClear, entry("Notepad"), entry(QString(61, 'x'))};
        QCOMPARE(payloads.at(2).size(), 248);
        handOver(payloads);
        QSignalSpy totals(PUB_SS, SIGNAL(SignalTotalPkgNum(int)));
        QSignalSpy tooLong(PUB_SS, SIGNAL(SignalFileNameTooLong()));

        QCOMPARE(Ops_WriteRa2Ra3Files(&g_comDev), -100);
        QTest::qWait(100);

        QCOMPARE(m_link->display.received(), QByteArray());
        QCOMPARE(tooLong.count(), 1);
        QCOMPARE(totals.count(), 0);
        QCOMPARE(g_transferStatus, -100);
        QCOMPARE(QList<CharList>(g_appNameList).size(), 3); // kept for the next try
    }

    // Every byte fails: the first entry fails after the tries of its first byte, nothing
    // more is written and the list stays for the next upload.
    void closedPort()
    {
        g_comDev.CloseCom();
        handOver({kClear, entry("Notepad")});
        QSignalSpy currents(PUB_SS, SIGNAL(SignalCurrentPkgNum(int)));

        QCOMPARE(Ops_WriteRa2Ra3Files(&g_comDev), -100);

        QCOMPARE(currents.count(), 0);
        QCOMPARE(g_transferStatus, -100);
        QCOMPARE(g_totalPkgNum, 0);
        QCOMPARE(g_appNameList.size(), 2);
        QCOMPARE(m_link->display.received(), QByteArray());
    }

    // An entry counts as sent only when every byte of its frame went: a byte is tried three
    // times, then the entry fails and the rest of its frame stays off the line.
    void failingByte_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("bytesOnLine");
        QTest::addColumn<int>("entriesSent");
        const int all = uploadFrames({kClear, entry("A")}).size();
        QTest::newRow("middle byte fails twice") << 10 << 2 << 0 << all << 2;
        QTest::newRow("middle byte fails 3x") << 10 << 3 << -100 << 10 << 0;
        QTest::newRow("last byte fails 3x") << all - 1 << 3 << -100 << all - 1 << 1;
    }
    void failingByte()
    {
        QFETCH(int, index);
        QFETCH(int, failures);
        QFETCH(int, result);
        QFETCH(int, bytesOnLine);
        QFETCH(int, entriesSent);
        const QList<QByteArray> payloads{kClear, entry("A")};
        handOver(payloads);
        QSignalSpy currents(PUB_SS, SIGNAL(SignalCurrentPkgNum(int)));
        s_flaky = FlakyByte{index, failures, 0};
        g_ra2Ra3ByteWriter = flakyWrite;

        const int got = Ops_WriteRa2Ra3Files(&g_comDev);
        g_ra2Ra3ByteWriter = Ra2Ra3Com_Write;
        QTest::qWait(100);

        QCOMPARE(got, result);
        QCOMPARE(m_link->display.received().toHex(' '), uploadFrames(payloads).left(bytesOnLine).toHex(' '));
        QCOMPARE(currents.count(), entriesSent);
        QCOMPARE(g_appNameList.size(), result == 0 ? 0 : 2);
    }

    // A hand-over while an upload runs is neither mixed into it nor emptied by its end.
    void handOverDuringUpload()
    {
        const QList<QByteArray> first{kClear, entry("A")};
        const QList<QByteArray> second{kClear, entry("B"), entry("C")};
        handOver(first);
        std::atomic<int> result{99};
        std::thread upload([&] { result = Ops_WriteRa2Ra3Files(&g_comDev); });
        const bool started = m_link->display.waitForBytes(1, 5000);
        handOver(second);
        upload.join();

        QVERIFY(started);
        QCOMPARE(result.load(), 0);
        QCOMPARE(m_link->display.received().toHex(' '), uploadFrames(first).toHex(' '));
        QCOMPARE(g_appNameList.size(), 3);
        QCOMPARE(int(g_appCount), 3);
    }
};

QTEST_GUILESS_MAIN(TestCompatibleUpload)
#include "tst_compatible_upload.moc"
