// The newer family's list transfer and single delete against the display peer: the whole
// byte sequence on the line, the statuses and the progress signals.

#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "platform/thread.h"
#include "tests/link/open_link.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Hands the lists over as the user interface would. Names and contents are paired by index.
void handOver(const QList<QByteArray>& names, const QList<QByteArray>& contents)
{
    OPS_SndAppToAndroid(names.size(), toCharLists(names), toCharLists(contents));
    g_sendFilesRequest = 0; // the test plays the protocol thread
}

// The first argument of every emission the spy caught, in order.
QList<int> intsOf(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& call : spy)
        values << call.at(0).toInt();
    return values;
}

// 1 to n. Empty when n is 0 or less.
QList<int> oneTo(int n)
{
    QList<int> values;
    for (int i = 1; i <= n; ++i)
        values << i;
    return values;
}

// What one call of Ops_WriteFiles did, as the user interface would see it.
struct TransferRun {
    // The value Ops_WriteFiles returned, also stored in g_transferStatus. The three other members
    // record the signals it emitted.
    int status = 0;
    QList<int> totals;
    QList<int> currents;
    int nameTooLong = 0;
};

// The spies are attached before the call. The transfer runs on this thread, so every signal it
// emits during the call is caught.
TransferRun runTransfer()
{
    QSignalSpy totals(PUB_SS, SIGNAL(SignalTotalPkgNum(int)));
    QSignalSpy currents(PUB_SS, SIGNAL(SignalCurrentPkgNum(int)));
    QSignalSpy tooLong(PUB_SS, SIGNAL(SignalFileNameTooLong()));
    TransferRun run;
    run.status = Ops_WriteFiles(&g_comDev);
    run.totals = intsOf(totals);
    run.currents = intsOf(currents);
    run.nameTooLong = tooLong.count();
    return run;
}

// A command refused `times` times from its `occurrence`-th frame on (counting from 1).
struct Refusal {
    unsigned char command;
    int occurrence;
    int times;
};

// The frames on the line when the display refuses as given: a refused frame is tried
// again up to three times in all; a third refusal ends the transfer.
QList<QByteArray> withRefusals(const QList<QByteArray>& frames, const QList<Refusal>& refusals)
{
    // Worked case: {0xAC, 2, 2} repeats the second name frame three times, then goes on. {0xAD, 2,
    // 3} repeats the second packet three times, then cuts the line there.
    QList<QByteArray> line;
    QMap<unsigned char, int> seen;
    for (const QByteArray& frame : frames) {
        // The command byte sits at index 8 of every frame.
        const unsigned char command = static_cast<unsigned char>(frame.at(8));
        // Occurrences are counted per command, starting from 1.
        const int occurrence = ++seen[command];
        int tries = 1;
        for (const Refusal& r : refusals) {
            if (r.command == command && r.occurrence == occurrence)
                tries = qMin(3, r.times + 1);
        }
        for (int i = 0; i < tries; ++i)
            line << frame;
        for (const Refusal& r : refusals) {
            // A third refusal ends the transfer, so no later frame reaches the line.
            if (r.command == command && r.occurrence == occurrence && r.times >= 3)
                return line;
        }
    }
    return line;
}

const QList<unsigned char> kTransferCommands{0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

const char kLogPath[] = "log/pcv_log.txt";

// The day milliseconds of the log lines after `from` (a file offset) that report a request
// written: each is stamped after its write and before the answer wait, by the clock that
// times the wait.
QList<int> requestsWrittenAtMs(qint64 from)
{
    // Empty when the log cannot be opened or the offset is past its end.
    QList<int> at;
    QFile file(kLogPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return at;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Only lines written just before COM_SndCmdPkg waits count. The stamp is the integer just
        // before this marker.
        const int stampEnd = line.indexOf("][COM_SndCmdPkg()]com snd pkg write (");
        if (stampEnd > 0) {
            // With no space before the marker, lastIndexOf gives -1, and the stamp then starts at
            // the line's beginning.
            const int stampStart = line.lastIndexOf(' ', stampEnd) + 1;
            at << line.mid(stampStart, stampEnd - stampStart).toInt();
        }
    }
    return at;
}

} // namespace

Q_DECLARE_METATYPE(QList<Refusal>)

class TestNewerTransfer : public LinkTest
{
    Q_OBJECT

    void ackEverything()
    {
        // Every transfer command, and the delete command 0x91, get an acknowledgement.
        for (unsigned char command : kTransferCommands)
            m_link->display.answer(command, Reply::ack());
        m_link->display.answer(0x91, Reply::ack());
    }

private slots:
    void transfer_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QList<QByteArray>>("contents");
        QTest::addColumn<int>("total");
        QTest::addColumn<QByteArray>("mustContain"); // one frame written out from the table
        QTest::addColumn<int>("longest");

        // No entries: only the start and end of transfer, and 0 packets.
        QTest::newRow("no entries") << QList<QByteArray>{} << QList<QByteArray>{} << 0
                                    << hex("7f0b99a2b3c402ffaba0000009cf" "7f0b99a2b3c402ffafa000000dcf") << 14;
        // An empty icon sends no data packet, and its entry-end frame is the longest, at 21 bytes.
        QTest::newRow("empty icon") << QList<QByteArray>{"Notepad"} << QList<QByteArray>{""} << 0
                                    << newerRequest(0xAE, 0, "Notepad") << 21;
        // Content goes in packets of up to 50 bytes: 100 bytes make 2 full 64-byte packets.
        QTest::newRow("100 bytes") << QList<QByteArray>{"Notepad"} << QList<QByteArray>{QByteArray(100, 'x')} << 2
                                   << newerRequest(0xAD, 1, QByteArray(50, 'x')) << 64;
        // One byte more needs a third packet that carries only that byte.
        QTest::newRow("101 bytes") << QList<QByteArray>{"Notepad"}
                                   << QList<QByteArray>{QByteArray(100, 'x') + 'A'} << 3
                                   << hex("7f0c99a2b3c402ffada0020041" "4fcf") << 64;
        // A 50-byte name is the longest that fits, and its frame is 64 bytes.
        QTest::newRow("50-byte name") << QList<QByteArray>{QByteArray(50, 'n')} << QList<QByteArray>{"icon"} << 1
                                      << newerRequest(0xAC, 1, QByteArray(50, 'n')) << 64;
        // 99 bytes make 2 packets and 150 bytes make 3, so the total is 5.
        QTest::newRow("2 and 3 packets")
            << QList<QByteArray>{"Notepad", "中文"}
            << QList<QByteArray>{QByteArray(99, 'a'), QByteArray(150, 'b')} << 5
            << newerRequest(0xAD, 2, QByteArray(50, 'b')) << 64;
        QList<QByteArray> many;
        for (int i = 0; i < 300; ++i)
            many << QByteArray::number(i);
        // 300 entries with empty contents: 0 packets in all.
        QTest::newRow("300 entries") << many << QVector<QByteArray>(300).toList() << 0
                                     << hex("7f0b99a2b3c402ffaba02c0136cf") << 17;
    }
    void transfer()
    {
        QFETCH(QList<QByteArray>, names);
        QFETCH(QList<QByteArray>, contents);
        QFETCH(int, total);
        QFETCH(QByteArray, mustContain);
        QFETCH(int, longest);
        ackEverything();
        handOver(names, contents);

        const TransferRun run = runTransfer();

        QCOMPARE(run.status, 0);
        QCOMPARE(g_transferStatus, 0);
        // The expected sequence is built from the same entries and compared byte for byte.
        const QList<QByteArray> frames = newerTransferFrames(names, contents);
        QCOMPARE(m_link->display.received().toHex(' '), frames.join().toHex(' '));
        QVERIFY(m_link->display.received().contains(mustContain));
        int longestOnLine = 0;
        for (const peer::Frame& frame : m_link->display.frames())
            longestOnLine = qMax(longestOnLine, frame.bytes.size());
        QCOMPARE(longestOnLine, longest);
        QCOMPARE(run.totals, QList<int>{total});
        QCOMPARE(run.currents, oneTo(total)); // across entries, while packet indexes restart
        QCOMPARE(run.nameTooLong, 0);
        // The globals end on the total, having counted every packet.
        QCOMPARE(g_totalPkgNum, total);
        QCOMPARE(g_currentPkgNum, total);
    }

    void refusals_data()
    {
        QTest::addColumn<QList<Refusal>>("refusals");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("packetsAcked");

        // A start refused three times ends the transfer with status 1, before any total is
        // signalled.
        QTest::newRow("start refused 3x") << QList<Refusal>{{0xAB, 1, 3}} << 1 << 0;
        // The second name is refused twice and acknowledged on the third try. All 2 + 1 = 3
        // packets go through.
        QTest::newRow("name refused 2x, then acked") << QList<Refusal>{{0xAC, 2, 2}} << 0 << 3;
        // A third refusal of the second packet gives status 3, after 1 acknowledged packet.
        QTest::newRow("second packet refused 3x") << QList<Refusal>{{0xAD, 2, 3}} << 3 << 1;
        QTest::newRow("entry end refused 3x") << QList<Refusal>{{0xAE, 1, 3}} << 4 << 2;
        QTest::newRow("transfer end refused 3x") << QList<Refusal>{{0xAF, 1, 3}} << 5 << 3;
        QTest::newRow("every command its own tries")
            << QList<Refusal>{{0xAB, 1, 2}, {0xAC, 1, 2}, {0xAD, 1, 2}, {0xAE, 1, 2}, {0xAF, 1, 2}} << 0 << 3;
    }
    void refusals()
    {
        QFETCH(QList<Refusal>, refusals);
        QFETCH(int, status);
        QFETCH(int, packetsAcked);
        const QList<QByteArray> names{"Notepad", "Paint"};
        const QList<QByteArray> contents{QByteArray(60, 'a'), QByteArray(10, 'b')};
        for (const Refusal& r : refusals) {
            QList<Reply> replies;
            // Acknowledgements up to the refused occurrence, then the refusals, then an
            // acknowledgement for the next try.
            for (int i = 1; i < r.occurrence; ++i)
                replies << Reply::ack();
            for (int i = 0; i < r.times; ++i)
                replies << Reply::refuse();
            replies << Reply::ack();
            m_link->display.answer(r.command, replies);
        }
        ackEverything();
        handOver(names, contents);

        const TransferRun run = runTransfer();

        QCOMPARE(run.status, status);
        QCOMPARE(g_transferStatus, status);
        QCOMPARE(m_link->display.received().toHex(' '),
                 withRefusals(newerTransferFrames(names, contents), refusals).join().toHex(' '));
        // The total of 3 is signalled only after the start has been acknowledged.
        QCOMPARE(run.totals, status == 1 ? QList<int>{} : QList<int>{3});
        QCOMPARE(run.currents, oneTo(packetsAcked));
    }

    void longNames_data()
    {
        QTest::addColumn<int>("longAt");
        QTest::newRow("first entry") << 0;
        QTest::newRow("after two entries") << 2;
    }
    void longNames()
    {
        QFETCH(int, longAt);
        QList<QByteArray> names{"Notepad", "Paint", "Calc"};
        const QList<QByteArray> contents{QByteArray(60, 'a'), QByteArray(10, 'b'), QByteArray(1, 'c')};
        // A 51-byte name is one byte over what a name frame holds.
        names[longAt] = QByteArray(51, 'n');
        ackEverything();
        handOver(names, contents);

        const TransferRun run = runTransfer();

        // The transfer stops with -100, and SignalFileNameTooLong fires once.
        QCOMPARE(run.status, -100);
        QCOMPARE(g_transferStatus, -100);
        QCOMPARE(run.nameTooLong, 1);
        // The entries before it went completely; nothing of it, nor the end of transfer.
        QList<QByteArray> expected = newerTransferFrames(names.mid(0, longAt), contents.mid(0, longAt));
        expected.removeLast();
        // The start frame still announces all three entries.
        expected[0] = newerRequest(0xAB, 3);
        QCOMPARE(m_link->display.received().toHex(' '), expected.join().toHex(' '));
        // The total counts every entry's packets, the long-named one included: with the long name
        // first, 2 + 1 + 1 = 4.
        QCOMPARE(run.totals, QList<int>{4});
    }

    // A hand-over while a transfer runs waits for the next transfer.
    void handOverDuringTransfer()
    {
        ackEverything();
        const QList<QByteArray> names{"Notepad", "Paint"};
        const QList<QByteArray> contents{QByteArray(200, 'a'), QByteArray(200, 'b')};
        handOver(names, contents);
        // 99 is never a transfer status, so a result that was never stored would show.
        std::atomic<int> status{99};
        std::thread transfer([&] { status = Ops_WriteFiles(&g_comDev); });
        // The first data packet on the line shows the transfer is under way before the second
        // hand-over.
        const bool started = m_link->display.waitForFrame(DisplayPeer::newer(0xAD), 5000);
        handOver({"Other", "Names", "Here"}, {QByteArray(5, 'x'), QByteArray(70, 'y'), ""});
        transfer.join();
        QVERIFY(started);
        QCOMPARE(status.load(), 0);
        // Only the first list goes on the line.
        QCOMPARE(m_link->display.received().toHex(' '), newerTransferFrames(names, contents).join().toHex(' '));
        // The second hand-over is kept for the next transfer.
        QCOMPARE(int(g_appCount), 3);
    }

    void deletes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("nameTooLong");

        // An empty name writes nothing and returns -1.
        QTest::newRow("empty name") << QString() << false << -1 << QByteArray() << 0;
        const QString fifty(50, 'n');
        // 50 name bytes give a 64-byte frame, as checked at the end.
        QTest::newRow("50-byte name") << fifty << false << 0 << newerRequest(0x91, 1, fifty.toLatin1()) << 0;
        QTest::newRow("UTF-8 name") << QString("中文") << false << 0
                                    << newerRequest(0x91, 1, QString("中文").toUtf8()) << 0;
        // 51 bytes: -100, SignalFileNameTooLong, and nothing written.
        QTest::newRow("51-byte name") << QString(51, 'n') << false << -100 << QByteArray() << 1;
        // A refused delete is written once and returns -1.
        QTest::newRow("refused, one try only") << QString("Notepad") << true << -1
                                               << newerRequest(0x91, 1, "Notepad") << 0;
    }
    void deletes()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QFETCH(int, result);
        QFETCH(QByteArray, line);
        QFETCH(int, nameTooLong);
        m_link->display.answer(0x91, refused ? Reply::refuse() : Reply::ack());
        QSignalSpy tooLong(PUB_SS, SIGNAL(SignalFileNameTooLong()));

        QCOMPARE(OPS_DeleteSingleAppFromAndroid(name), result);

        QCOMPARE(m_link->display.received().toHex(' '), line.toHex(' '));
        QCOMPARE(tooLong.count(), nameTooLong);
        if (name.size() == 50)
            QCOMPARE(line.size(), 64);
    }

    // The user interface waits 500 ms; an answer that comes later stays behind and must not
    // pass for the answer to the next request.
    void lateDeleteAnswerIsNotTheNextOne()
    {
        // The first delete is answered after 1000 ms. The second is never answered.
        m_link->display.answer(0x91, QList<Reply>{Reply::late(1000), Reply::silent()});
        std::atomic<bool> stop{false};
        std::thread protocol([&] {
            while (!stop) {
                OPS_ServeDeleteRequest();
                platform::sleepMs(10);
            }
        });

        const int first = OPS_RaiseDeleteRequest("Notepad");
        QTest::qWait(500);
        // After 500 ms the first answer has not come yet and reads -1.
        const int firstAfterWait = OPS_ReadDeleteAnswer(first);
        QTRY_VERIFY_WITH_TIMEOUT(OPS_ReadDeleteAnswer(first) != -1, 5000);
        const int firstLate = OPS_ReadDeleteAnswer(first);
        const int second = OPS_RaiseDeleteRequest("Paint");
        QTest::qWait(500);
        const int secondAfterWait = OPS_ReadDeleteAnswer(second);
        // At this point the late acknowledgement still belongs to the first request.
        const int ackedAfterWait = g_deleteAcked.load(); // still the first request's
        QTRY_VERIFY_WITH_TIMEOUT(OPS_ReadDeleteAnswer(second) != -1, 5000);
        // The unanswered second request reads 0 in the end, and the acknowledgement and the name
        // are then cleared.
        const int secondAnswer = OPS_ReadDeleteAnswer(second);
        stop = true;
        protocol.join();

        QCOMPARE(firstAfterWait, -1);
        QCOMPARE(firstLate, 1);
        QCOMPARE(ackedAfterWait, 1);
        QCOMPARE(secondAfterWait, -1);
        QCOMPARE(secondAnswer, 0);
        QCOMPARE(g_deleteAcked.load(), 0);
        QVERIFY(QString(g_deleteAppName).isEmpty());
        QCOMPARE(m_link->display.received().toHex(' '),
                 (newerRequest(0x91, 1, "Notepad") + newerRequest(0x91, 1, "Paint")).toHex(' '));
    }

    // The one slow case: three tries of about 2 s each, then status 1.
    void silentDisplay()
    {
        handOver({"Notepad"}, {"icon"});
        // The log directory must exist so that the log file can be written and measured.
        QDir().mkpath("log");
        // Only log lines added after this offset belong to this run.
        const qint64 logStart = QFile(kLogPath).size();
        QElapsedTimer clock;
        clock.start();
        const TransferRun run = runTransfer();
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(run.status, 1);
        // The same start frame, written three times.
        QCOMPARE(m_link->display.received().toHex(' '), QByteArray(newerRequest(0xAB, 1).repeated(3)).toHex(' '));
        // Three waits of at least 2 s each.
        QVERIFY2(elapsed >= 3 * 2000, qPrintable(QString::number(elapsed)));
        // Each try waits on its own. Timed by the program's log, not by when the peer read
        // the tries: a try the peer reads late makes the gap after it look that much short.
        const QList<int> tries = requestsWrittenAtMs(logStart);
        QCOMPARE(tries.size(), 3);
        QVERIFY2(tries.at(1) - tries.at(0) >= 2000, qPrintable(QString::number(tries.at(1) - tries.at(0))));
        QVERIFY2(tries.at(2) - tries.at(1) >= 2000, qPrintable(QString::number(tries.at(2) - tries.at(1))));
        // No total is signalled, because the start was never acknowledged.
        QVERIFY(run.totals.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNewerTransfer)
#include "tst_newer_transfer.moc"
