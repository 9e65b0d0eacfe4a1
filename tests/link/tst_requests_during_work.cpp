// Work the user interface raises while the protocol thread runs earlier work in the same
// pass (a transfer, a delete exchange): the pass that ran the earlier work ends without
// sitting out its idle wait, and the newer work is served by the next pass, not lost.

#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/protocol_threads.h"
#include "tests/link/open_link.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>
#include <thread>

using namespace peer;

namespace {

// Long enough that a pass which missed its wake-up stands out from any slow machine.
constexpr int kLongIdleWaitMs = 15000;

QByteArray compatibleUpload(const QString& name)
{
    return compatibleFrame(hexText("#" + name), pcHeader());
}

} // namespace

class TestRequestsDuringWork : public LinkTest
{
    Q_OBJECT

    DisplayPeer& display() { return m_link->display; }

    int m_firstDelete = 0;
    int m_secondDelete = 0;

    // Hands the first work over; the peer's rules hold its last answer back a while.
    void startRunning(const QString& running)
    {
        if (running == "newer list") {
            display().answer({0xAB, 0xAC, 0xAD, 0xAE}, Reply::ack());
            display().answer(0xAF, QList<Reply>{Reply::late(400), Reply::ack()});
            OPS_SndAppToAndroid(1, toCharLists({"A"}), toCharLists({"icon A"}));
            return;
        }
        if (running == "delete") {
            display().answer(0x91, QList<Reply>{Reply::late(400), Reply::ack()});
            m_firstDelete = OPS_RaiseDeleteRequest("A");
            return;
        }
        OPS_SndAppToRa2Ra3(1, toCharLists({hexText("#A")})); // written a byte each 10 ms
    }

    void raise(const QString& raised)
    {
        if (raised == "newer list")
            OPS_SndAppToAndroid(1, toCharLists({"B"}), toCharLists({"icon B"}));
        else if (raised == "clear")
            g_clearRequest = 1;
        else if (raised == "delete")
            m_secondDelete = OPS_RaiseDeleteRequest("B");
        else
            OPS_SndAppToRa2Ra3(1, toCharLists({hexText("#B")}));
    }

    int raisedFlag(const QString& raised) const
    {
        return raised == "newer list" ? g_sendFilesRequest.load()
               : raised == "clear"    ? g_clearRequest.load()
               : raised == "delete"   ? g_deleteRequest.load()
                                      : g_sendRa2Ra3Request.load();
    }

private slots:
    void cleanup() { g_idleWaitMs = kIdleWaitMs; }

    void servedByTheNextPass_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("raised");
        QTest::addColumn<QByteArray>("line"); // what both passes put on it, in order
        const QByteArray listA = newerTransferFrames({"A"}, {"icon A"}).join();
        const QByteArray listB = newerTransferFrames({"B"}, {"icon B"}).join();
        const QByteArray clear = newerFrame(0x90, kRequest) + QByteArray(1, '\0');
        QTest::newRow("newer list during a transfer") << "newer list" << "newer list" << listA + listB;
        QTest::newRow("clear during a transfer") << "newer list" << "clear" << listA + clear;
        QTest::newRow("delete during a delete")
            << "delete" << "delete" << newerRequest(0x91, 1, "A") + newerRequest(0x91, 1, "B");
        QTest::newRow("compatible list during an upload")
            << "compatible list" << "compatible list" << compatibleUpload("A") + compatibleUpload("B");
    }

    void servedByTheNextPass()
    {
        QFETCH(QString, running);
        QFETCH(QString, raised);
        QFETCH(QByteArray, line);
        const bool compatible = running == "compatible list";
        std::unique_ptr<OpsComSession> newer(compatible ? nullptr : new OpsComSession);
        std::unique_ptr<Ra2Ra3OpsComSession> older(compatible ? new Ra2Ra3OpsComSession : nullptr);
        auto runPass = [&] { compatible ? older->RunPass() : newer->RunPass(); };
        resetLinkFlags();
        g_handshakePending = -1; // the compatible session writes no handshake
        g_idleWaitMs = kLongIdleWaitMs;

        startRunning(running);
        bool raisedWhileRunning = false;
        std::thread ui([&] {
            raisedWhileRunning = display().waitForBytes(1, 5000); // the first work is under way
            raise(raised);
        });
        QElapsedTimer pass;
        pass.start();
        runPass();
        const qint64 firstPassMs = pass.elapsed();
        ui.join();
        QVERIFY(raisedWhileRunning);

        QVERIFY2(firstPassMs < kLongIdleWaitMs / 2, qPrintable(QString::number(firstPassMs)));
        QCOMPARE(raisedFlag(raised), 1);
        if (running == "delete")
            QCOMPARE(OPS_ReadDeleteAnswer(m_firstDelete), 1);

        g_idleWaitMs = kIdleWaitMs; // nothing is raised during the next pass
        runPass();
        QVERIFY(display().waitForBytes(line.size(), 3000));
        QCOMPARE(display().received().toHex(' '), line.toHex(' '));
        QCOMPARE(raisedFlag(raised), raised == "compatible list" ? -1 : 0);
        if (raised == "delete")
            QCOMPARE(OPS_ReadDeleteAnswer(m_secondDelete), 1);
    }
};

QTEST_GUILESS_MAIN(TestRequestsDuringWork)
#include "tst_requests_during_work.moc"
