// The hand-over between the user-interface thread and the protocol thread: initial values,
// whole replacement of the lists, and snapshots that never mix two hand-overs.

#include "link/handover.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

CharList bytesOf(const QByteArray& bytes)
{
    CharList list;
    ByteArrayToCharList(bytes, list);
    return list;
}

// Hand-over number n: n entries, every name and content a run of n bytes of value n.
void handOverNumbered(int n)
{
    QList<CharList> names, contents;
    for (int i = 0; i < n; ++i) {
        names << bytesOf(QByteArray(n, char(n)));
        contents << bytesOf(QByteArray(n, char(n)));
    }
    OPS_SndAppToAndroid(n, names, contents);
}

bool isWholeNumbered(const AppListHandover& h)
{
    if (h.names.size() != h.count || h.contents.size() != h.count)
        return false;
    for (int i = 0; i < h.count; ++i) {
        if (h.names.at(i) != bytesOf(QByteArray(h.count, char(h.count))) || h.contents.at(i) != h.names.at(i))
            return false;
    }
    return true;
}

} // namespace

class TestHandover : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, before anything has been handed over.
    void initialValues()
    {
        QCOMPARE(g_sendFilesRequest.load(), 0);
        QCOMPARE(g_sendRa2Ra3Request.load(), 0);
        QCOMPARE(g_clearRequest.load(), 0);
        QCOMPARE(g_deleteRequest.load(), 0);
        QCOMPARE(g_deleteAcked.load(), 0);
        QCOMPARE(g_pubUsbStatus.load(), -1);
        QCOMPARE(g_cameraCommandFlag.load(), 0);
        QCOMPARE(g_cameraOutcomesTaken.load(), 0);
        QCOMPARE(g_firmwareCheckPending.load(), 1);
        QCOMPARE(g_isNewerSeries.load(), false);
        QCOMPARE(g_handshakePending.load(), 1);
        QCOMPARE(int(g_appCount), 0);
        QVERIFY(g_appNameList.isEmpty());
        QVERIFY(g_appContentList.isEmpty());
        QVERIFY(g_deleteAppName.isEmpty());
        QCOMPARE(g_transferStatus, -1);
        QCOMPARE(g_totalPkgNum, 0);
        QCOMPARE(g_currentPkgNum, 0);
    }

    void newerHandOverReplacesWholeList()
    {
        OPS_SndAppToAndroid(2, {bytesOf("Notepad"), bytesOf("Paint")}, {bytesOf("icon1"), bytesOf("icon2")});
        QCOMPARE(g_sendFilesRequest.load(), 1);
        const auto taken = g_appListHandover.load();

        OPS_SndAppToAndroid(1, {bytesOf("Calc")}, {bytesOf("icon3")});

        QCOMPARE(int(g_appCount), 1);
        QCOMPARE(QList<CharList>(g_appNameList), QList<CharList>{bytesOf("Calc")});
        QCOMPARE(g_appContentList.value(0), bytesOf("icon3"));
        QCOMPARE(taken->count, 2); // what a running transfer took stays as it was
        QCOMPARE(taken->names.at(1), bytesOf("Paint"));
        g_sendFilesRequest = 0;
    }

    void compatibleHandOverReplacesPayloadsOnly()
    {
        OPS_SndAppToAndroid(1, {bytesOf("Calc")}, {bytesOf("icon3")});
        OPS_SndAppToRa2Ra3(2, {bytesOf("0023"), bytesOf("00230041")});
        OPS_SndAppToRa2Ra3(1, {bytesOf("00230042")});

        QCOMPARE(g_sendRa2Ra3Request.load(), 1);
        QCOMPARE(int(g_appCount), 1);
        QCOMPARE(QList<CharList>(g_appNameList), QList<CharList>{bytesOf("00230042")});
        QCOMPARE(g_appContentList.value(0), bytesOf("icon3"));
        g_sendRa2Ra3Request = -1;
        g_sendFilesRequest = 0;
    }

    // The user interface hands over again and again while the other side takes snapshots:
    // every snapshot is one whole hand-over.
    void snapshotsNeverMixHandOvers()
    {
        handOverNumbered(1);
        std::atomic<bool> stop{false};
        std::thread ui([&] {
            for (int round = 0; !stop; ++round)
                handOverNumbered(1 + round % 7);
        });
        int mixed = 0;
        for (int i = 0; i < 20000; ++i) {
            if (!isWholeNumbered(*g_appListHandover.load()))
                ++mixed;
        }
        stop = true;
        ui.join();
        QCOMPARE(mixed, 0);
        g_sendFilesRequest = 0;
    }

    void deleteRequestsAreNumbered()
    {
        const int first = OPS_RaiseDeleteRequest("Notepad");
        QCOMPARE(g_deleteRequest.load(), 1);
        QCOMPARE(QString(g_deleteAppName), QString("Notepad"));
        const int second = OPS_RaiseDeleteRequest("Paint");
        QVERIFY(second > first);
        QCOMPARE(QString(g_deleteAppName), QString("Paint"));
        QCOMPARE(OPS_ReadDeleteAnswer(second), -1);

        // An empty name never reaches the line; the request is answered "not acknowledged".
        const int third = OPS_RaiseDeleteRequest(QString());
        QVERIFY(OPS_ServeDeleteRequest());
        QCOMPARE(OPS_ReadDeleteAnswer(third), 0);
        QCOMPARE(OPS_ReadDeleteAnswer(second), -1);
        QCOMPARE(g_deleteRequest.load(), 0);
        QCOMPARE(g_deleteAcked.load(), 0);
        QVERIFY(!OPS_ServeDeleteRequest()); // nothing raised any more
    }

    // The window hands camera outcomes over while the protocol thread takes them, never more
    // than the slots ahead: they come out in the order they went in, past every wrap of the
    // slots.
    void cameraOutcomesKeepTheirOrder()
    {
        const int total = 50 * kCameraOutcomeSlots;
        auto answeredAt = [](int n) { return n % 3 != 1; };
        std::thread ui([&] {
            for (int n = 0; n < total; ++n) {
                while (g_cameraCommandFlag.load() - g_cameraOutcomesTaken.load() >= kCameraOutcomeSlots)
                    std::this_thread::yield();
                OPS_HandCameraOutcome(answeredAt(n));
            }
        });
        QString wrong;
        for (int n = 0; n < total;) {
            const int outcome = OPS_TakeCameraOutcome();
            if (outcome < 0) {
                std::this_thread::yield();
                continue;
            }
            if (outcome != (answeredAt(n) ? 1 : 0) && wrong.isEmpty())
                wrong = QStringLiteral("outcome %1 is %2").arg(n).arg(outcome);
            ++n;
        }
        ui.join();
        QCOMPARE(wrong, QString());
        QCOMPARE(OPS_TakeCameraOutcome(), -1);

        // One more than the slots hold is refused; the ones before it are kept.
        for (int n = 0; n <= kCameraOutcomeSlots; ++n)
            OPS_HandCameraOutcome(n != 0);
        QCOMPARE(OPS_TakeCameraOutcome(), 0);
        for (int n = 1; n < kCameraOutcomeSlots; ++n)
            QCOMPARE(OPS_TakeCameraOutcome(), 1);
        QCOMPARE(OPS_TakeCameraOutcome(), -1);
    }
};

QTEST_GUILESS_MAIN(TestHandover)
#include "tst_handover.moc"
