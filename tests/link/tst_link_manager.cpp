/*
 * Checks the object behind PUB_SS: its own signals are declared in a fixed order, and it lives on
 * the test's thread. A post made on that thread reaches a connected slot before the post returns.
 * Posts from a worker thread are queued and delivered on the owning thread, in the order they were
 * made. Each case connects its own lambdas and disconnects them at the end, so later cases see no
 * extra receivers.
 */
#include "link/link_manager.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

class TestLinkManager : public QObject
{
    Q_OBJECT

private slots:
    void signalsInIndexOrder()
    {
        const QStringList expected = {
            "signal_openProcFromFileName(QString)", "signal_openProcFromFileNameRa2Ra3(QString)",
            "SignalOpenComFailed()", "SignalOpenComSuccess()", "SignalTotalPkgNum(int)",
            "SignalCurrentPkgNum(int)", "SignalSendFileToAndroidFailed()", "SignalCameraStatusCheck()",
            "SignalPubUsbStatusCheck()", "SignalClearAllApp()", "SignalTy4FirmwareCheck()",
            "SignalFileNameTooLong()", "SignalTransferTotalPkgNum(int,int)",
            "SignalTransferCurrentPkgNum(int,int)", "SignalTransferEnded(int,int)",
            "SignalDeleteAnswered(int,int)"};
        const QMetaObject* meta = PUB_SS->metaObject();
        QCOMPARE(QString(meta->className()), QString("PUBComClass"));
        QStringList got;
        // Starting at methodOffset skips the methods inherited from QObject, so only PUBComClass's
        // own signals are collected, in the order moc indexes them; reordering the declarations
        // fails the comparison.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                got << QString::fromLatin1(m.methodSignature());
        }
        QCOMPARE(got, expected);
        QCOMPARE(PUB_SS->thread(), QThread::currentThread());
    }

    void postOnOwnThreadRunsSlotAtOnce()
    {
        int calls = 0;
        auto c = connect(PUB_SS, &PUBComClass::SignalFileNameTooLong, this, [&] { ++calls; });
        PUB_SS->PostFileNameTooLong();
        QCOMPARE(calls, 1); // before returning: no event loop turn needed
        disconnect(c);
    }

    void postFromWorkerIsQueued()
    {
        QSignalSpy spy(PUB_SS, SIGNAL(signal_openProcFromFileName(QString)));
        QThread* receiverThread = nullptr;
        QString received;
        auto c = connect(PUB_SS, &PUBComClass::signal_openProcFromFileName, this, [&](QString name) {
            receiverThread = QThread::currentThread();
            received = name;
        });
        std::thread worker([] { PUB_SS->PostOpenProcFromFileName(QStringLiteral("Notepad")); });
        worker.join();
        // The worker has been joined, so a still-null thread shows the slot did not run on the
        // worker; QTRY_COMPARE then turns the event loop until the queued call arrives.
        QVERIFY(receiverThread == nullptr); // nothing ran on the worker
        QTRY_COMPARE(received, QString("Notepad"));
        QCOMPARE(receiverThread, QThread::currentThread());
        disconnect(c);
    }

    void repeatedTotalsArriveInOrder()
    {
        QList<int> values;
        auto total = connect(PUB_SS, &PUBComClass::SignalTotalPkgNum, this, [&](int v) { values << v; });
        auto current = connect(PUB_SS, &PUBComClass::SignalCurrentPkgNum, this, [&](int v) { values << -v; });
        std::thread worker([] {
            PUB_SS->PostTotalPkgNum(3);
            PUB_SS->PostTotalPkgNum(3);
            PUB_SS->PostCurrentPkgNum(1);
            PUB_SS->PostCurrentPkgNum(2);
        });
        worker.join();
        QTRY_COMPARE(values.size(), 4);
        // Currents are stored negated so one list records how both signals interleave: 3, 3, -1,
        // -2 shows the repeated total is not merged and the order across the two signals is kept.
        QCOMPARE(values, (QList<int>{3, 3, -1, -2}));
        disconnect(total);
        disconnect(current);
    }
};

QTEST_GUILESS_MAIN(TestLinkManager)
#include "tst_link_manager.moc"
