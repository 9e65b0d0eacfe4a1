#include "app/main_window.h"
#include "link/compatible_handshake.h"
#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/protocol_threads.h"
#include "link/serial_device.h"
#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"
#include "tests/support/start_record.h"
#include "tests/support/widget_test_env.h"

#include <QtTest>

// The whole road of a request: the display peer asks over a pseudo-terminal, detection has
// started the family's protocol thread, the main window opens the list entry through the
// desktop's handler (a recorder here).
class TestRequestsFromDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareUiTestEnvironment();
        useLanguage(false);
    }

    void cleanup()
    {
        QVERIFY(StopProtocolThreads(5000));
        g_comDev.CloseCom();
    }

    void openRequestOpensTheEntry_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer family") << true;
        QTest::newRow("compatible family") << false;
    }
    void openRequestOpensTheEntry()
    {
        QFETCH(bool, newer);
        StartRecord starts;
        QVERIFY(starts.installDesktopHandler("bin"));
        const QString document = QDir::current().absoluteFilePath("docs/Notes; of -the- week.txt");
        QVERIFY(QDir().mkpath("docs"));
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString name = QStringLiteral("周报 Notes");
        writeRecords(QStringLiteral("APP[0]=Other#/nonexistent/x.txt\nAPP[1]=%1#%2\n").arg(name, document).toUtf8());

        PtyPair pty;
        PortMapDir ports;
        QVERIFY(ports.addPort(1, pty.slavePath()));
        DisplayPeer display(pty.masterFd());
        if (newer)
            display.answer(0x93, Reply::ack());
        else
            display.answerHandshake(peer::hexText(QString::fromLatin1(kHandshakeWord)));
        g_firmwareCheckPending = 1;
        g_handshakePending = 1;
        g_protocolThreadsRun = true;

        MainDialog window;
        distinguish_device(nullptr);
        QVERIFY(g_comDev.IsOpen());
        if (newer) {
            display.send(peer::newerFrame(0xA1, peer::kRequest, name.toUtf8()));
        } else {
            // The thread's one handshake first, so the request is not taken for its answer.
            QTRY_COMPARE_WITH_TIMEOUT(g_handshakePending.load(), -1, 10000);
            display.send(peer::compatibleFrame(peer::hexText(name)));
        }

        const QString handler = QDir::current().absoluteFilePath("bin/xdg-open");
        QTRY_COMPARE_WITH_TIMEOUT(starts.starts(), (QList<QStringList>{{handler, document}}), 15000);
    }
};

QTEST_MAIN(TestRequestsFromDisplay)
#include "tst_requests_from_display.moc"
