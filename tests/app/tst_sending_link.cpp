// Sending from the main window to the display peer over a pseudo-terminal, with the
// protocol thread of the family running as detection starts it.

#include "app/main_window.h"
#include "common/work_thread.h"
#include "link/display_protocol.h"
#include "link/protocol_threads.h"
#include "tests/link/link_fixture.h"
#include "tests/link/open_link.h"
#include "tests/support/open_windows.h"
#include "tests/support/widget_test_env.h"
#include "ui/mask_widget.h"
#include "ui/upload_widget.h"

#include <QBuffer>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace peer;

namespace {

// What the program sends for an entry whose program is not there: the default picture.
QByteArray defaultIconPng()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The expected frames are compared byte for byte, so the PNG format and the quality of 20 used
    // here decide whether the expected icon bytes match those the display receives.
    QPixmap(QStringLiteral(":/Resource/icons/default.png")).save(&buffer, "PNG", 20);
    return png;
}

// Reduces frames to their raw bytes so that QCOMPARE can check them against lists of expected
// requests; the order is kept, so a comparison also checks the order of sending.
QList<QByteArray> frameBytes(const QList<Frame>& frames)
{
    QList<QByteArray> bytes;
    for (const Frame& frame : frames)
        bytes << frame.bytes;
    return bytes;
}

} // namespace

// Each test gets a fresh port map and a display peer on port 3, made in init and torn down in
// cleanup, while protocol threads and link settings live in globals that init resets.
class TestSendingLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<PortMapDir> m_ports;
    std::unique_ptr<DisplayOnPort> m_display;

    // Dereferences m_display, so it holds only between init and cleanup.
    DisplayPeer& display() { return m_display->peer; }

    void startThread(WorkThreadEntry entry)
    {
        unsigned id = 0;
        // A nonzero return fails the test; the thread started here runs until StopProtocolThreads
        // in cleanup ends it.
        QCOMPARE(CreateWorkThread(&id, entry, nullptr), 0);
    }

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        resetLinkFlags();
        g_handshakePending = -1; // the compatible handshake is detection's business
        g_lastUploadSucceeded = false;
        // Removes the records file so that a test sees only the entries it writes itself;
        // refusedSingleSendIsNoSuccess writes none.
        QFile::remove(recordsPath());
        m_ports.reset(new PortMapDir);
        m_display.reset(new DisplayOnPort(*m_ports, 3));
        // Opens the program's device on port 3, the same port the display peer was placed on.
        QVERIFY(openComDevOnPort(3));
    }

    void cleanup()
    {
        // The threads are stopped before the port is closed and before the peer is destroyed; a
        // stop that does not finish within 5000 ms fails the test.
        QVERIFY(StopProtocolThreads(5000));
        g_protocolThreadsRun = true;
        g_comDev.CloseCom();
        QTest::qWait(100); // the reader sees the close before its pty goes
        m_display.reset();
        m_ports.reset();
        closeOpenPrompts();
    }

    void newerSyncOfThreeEntries()
    {
        // Every newer command from 0xAB to 0xAF is acknowledged, so the whole transfer should
        // succeed.
        display().answer({0xAB, 0xAC, 0xAD, 0xAE, 0xAF}, Reply::ack());
        g_isNewerSeries = true;
        writeRecords("APP[0]=Notepad#C:/Windows/notepad.exe\nAPP[1]=中文#C:/zh.exe\n"
                     "APP[2]=Photos#C:/photos.exe\n");
        MainDialog window;
        window.slot_showMainDialog();
        startThread(OpsCom_ThreadFn);

        child<QPushButton>(&window, "syncButton")->click();
        // value(0) gives null when no dialog was opened, which the next check catches; the
        // QPointer turns null once the dialog is deleted, which the wait below relies on.
        QPointer<UploadWidget> dialog = progressDialogs().value(0);
        QVERIFY(dialog != nullptr);
        QSignalSpy reachedOk(dialog.data(), SIGNAL(signal_closeUpload()));
        QVERIFY(MaskWidget::instance()->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 20000);
        QVERIFY(!reachedOk.isEmpty());
        QVERIFY(g_lastUploadSucceeded);
        QVERIFY(!MaskWidget::instance()->isVisible());
        QVERIFY(openPrompts().isEmpty());

        const QByteArray icon = defaultIconPng();
        QCOMPARE(frameBytes(display().frames()),
                 newerTransferFrames({"Notepad", QStringLiteral("中文").toUtf8(), "Photos"}, {icon, icon, icon}));
    }

    // "OK" shows at the last packet, but the end of the entry never gets its answer.
    void newerSyncWhoseEndOfEntryGoesUnanswered()
    {
        // Only 0xAE goes unanswered, so the transfer reaches "OK" but cannot complete.
        display().answer(0xAE, Reply::silent());
        display().answer({0xAB, 0xAC, 0xAD, 0xAF}, Reply::ack());
        g_isNewerSeries = true;
        writeRecords("APP[0]=Notepad#C:/Windows/notepad.exe\n");
        MainDialog window;
        window.slot_showMainDialog();
        startThread(OpsCom_ThreadFn);

        child<QPushButton>(&window, "syncButton")->click();
        QPointer<UploadWidget> dialog = progressDialogs().value(0);
        QVERIFY(dialog != nullptr);
        QSignalSpy reachedOk(dialog.data(), SIGNAL(signal_closeUpload()));
        QTRY_VERIFY_WITH_TIMEOUT(!reachedOk.isEmpty(), 5000);
        QTest::qWait(2000);
        QVERIFY(!dialog.isNull()); // past the second after "OK": the end is still out

        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
        QVERIFY(!g_lastUploadSucceeded);
        QCOMPARE(openPromptTexts(),
                 QStringList{" Quorvel assistant failed to send the data to the smart system .  "});
        // 0xAE went three times with no answer, and no 0xAF followed the end that went unanswered.
        QCOMPARE(display().frames(DisplayPeer::newer(0xAE)).size(), 3);
        QVERIFY(display().frames(DisplayPeer::newer(0xAF)).isEmpty());
    }

    void refusedSingleSendIsNoSuccess()
    {
        display().answer(0xAB, Reply::ack());
        // 0xAC is refused while the other commands are acknowledged, so the single send stops at
        // the name.
        display().answer(0xAC, Reply::refuse());
        display().answer(0xAF, Reply::ack());
        g_isNewerSeries = true;
        MainDialog window;
        window.slot_showMainDialog();
        startThread(OpsCom_ThreadFn);

        // The call returns 0 even though the send was refused; success is read from
        // g_lastUploadSucceeded instead.
        QCOMPARE(window.sendSingleAppInfoToAndroid(AppInfo{"Notepad", "C:/n.exe", QIcon()}), 0);
        QVERIFY(!g_lastUploadSucceeded);
        QCOMPARE(openPromptTexts(),
                 QStringList{" Quorvel assistant failed to send the data to the smart system .  "});
        // The name went three times and was refused each time; nothing after it.
        QCOMPARE(frameBytes(display().frames()),
                 (QList<QByteArray>{newerRequest(0xAB, 1), newerRequest(0xAC, 0, "Notepad"),
                                    newerRequest(0xAC, 0, "Notepad"), newerRequest(0xAC, 0, "Notepad")}));
    }

    void compatibleUpload()
    {
        writeRecords("APP[0]=Notepad#C:/n.exe\nAPP[1]=中文#C:/zh.exe\n");
        MainDialog window;
        window.slot_showMainDialog();
        // No newer series is set here, and the compatible thread is started, so the check button
        // sends compatible frames.
        startThread(Ra2Ra3OpsCom_ThreadFn);

        child<QPushButton>(&window, "checkButton")->click();
        QPointer<UploadWidget> dialog = progressDialogs().value(0);
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 20000);
        QVERIFY(g_lastUploadSucceeded);

        // The received bytes are compared as one stream, so the content, the pcHeader of each
        // frame and the order of the three frames all count.
        const QByteArray expected = compatibleFrame("00230063006c006500610072", pcHeader())
                                    + compatibleFrame("0023004e006f00740065007000610064", pcHeader())
                                    + compatibleFrame("00234e2d6587", pcHeader());
        QCOMPARE(display().received(), expected);
    }
};

// The Q_OBJECT class is declared in this .cpp, so the moc include below is needed for it to build.
QTEST_MAIN(TestSendingLink)
#include "tst_sending_link.moc"
