#include "app/main_window.h"
#include "link/compatible_handshake.h"
#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/protocol_threads.h"
#include "link/serial_device.h"
#include "tests/app/newer_link.h"
#include "tests/support/display_peer.h"
#include "tests/support/open_windows.h"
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
        // The window takes the firmware answer as the newer family for good; each row
        // starts from a link nobody has recognised yet.
        g_isNewerSeries = false;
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

    // Three documents carry the requested name and the desktop's opener holds its verdict on
    // each: the display's next requests are served meanwhile, and every failure the opener
    // then reports still gets its prompt.
    void slowOpenerHoldsNoRequest()
    {
        StartRecord starts;
        QVERIFY(starts.installDesktopHandler("bin"));
        starts.holdStarts(4); // the handler found failed, once released
        QVERIFY(QDir().mkpath("docs"));
        QByteArray records;
        for (int i = 0; i < 3; ++i) {
            QFile file(QStringLiteral("docs/notes %1.txt").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            records += QStringLiteral("APP[%1]=Notes#%2\n").arg(i).arg(QFileInfo(file).absoluteFilePath()).toUtf8();
        }
        writeRecords(records);
        NewerLink link;
        QVERIFY(link.isUp());
        g_isNewerSeries = true;
        MainDialog window;

        link.display.send(peer::newerFrame(0xA1, peer::kRequest, "Notes"));
        link.display.send(peer::newerFrame(0xA1, peer::kRequest, "Quorvel assistant"));
        link.display.send(peer::newerFrame(0x92, peer::kRequest));
        QTRY_COMPARE_WITH_TIMEOUT(link.display.frames(DisplayPeer::newer(0x92, peer::kAnswer)).size(), 1, 15000);
        QTRY_VERIFY(window.isVisible());
        // All three still wait for the gate: no verdict has come yet.
        QTRY_COMPARE(starts.starts().size(), 3);
        QVERIFY(openPromptTexts().isEmpty());

        starts.release();
        const QString failed = QStringLiteral(" Excute Notes failed . ");
        QTRY_COMPARE_WITH_TIMEOUT(openPromptTexts(), (QStringList{failed, failed, failed}), 15000);
    }
};

QTEST_MAIN(TestRequestsFromDisplay)
#include "tst_requests_from_display.moc"
