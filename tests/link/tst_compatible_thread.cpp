// The compatible family's protocol thread, one pass at a time, against a display on a pty.

#include "link/compatible_handshake.h"
#include "link/display_protocol.h"
#include "link/link_manager.h"
#include "link/protocol_threads.h"
#include "tests/link/link_fixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace peer;

namespace {

// Log messages are filtered by this tag when the tests count what the session wrote.
const char kTag[] = "Ra2Ra3OpsCom_ThreadFn";

// The handshake word as it travels on the line, as hex text.
QByteArray handshakePayload()
{
    return hexText(QString::fromLatin1(kHandshakeWord));
}

} // namespace

class TestCompatibleThread : public QObject
{
    Q_OBJECT

    std::unique_ptr<OpenDisplayPort> m_port;
    // cleanup() destroys the session before the port, so the session never runs against a closed
    // device.
    std::unique_ptr<Ra2Ra3OpsComSession> m_session;
    std::unique_ptr<LogCapture> m_log;

    DisplayPeer& peer() { return m_port->display.peer; }

    // Each check runs whole passes of the session and gives up after timeoutMs.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return runPassesUntil(*m_session, done, timeoutMs);
    }

    void runFor(int ms)
    {
        // done never holds, so passes simply run for ms milliseconds.
        runUntil([] { return false; }, ms);
    }

    bool runUntilRead(int frames)
    {
        // Each framed read the session makes logs a status line, so a frame that has been read
        // shows up here even when it triggers nothing.
        return runUntil([&] { return m_log->messages(kTag).filter("===>ReadRa2Ra3ComByHeader status").size() >= frames; });
    }

    int handshakesWritten() const
    {
        // Counts only the peer's frames whose payload is the handshake word.
        return m_port->display.peer.frames(DisplayPeer::compatiblePayload(handshakePayload())).size();
    }

private slots:
    // The flags are reset and a log capture started before the port opens. The session is created
    // last, on a device that is already open on COM4.
    void init()
    {
        resetLinkFlags();
        m_log.reset(new LogCapture);
        m_port.reset(new OpenDisplayPort(4));
        QVERIFY(m_port->opened);
        m_session.reset(new Ra2Ra3OpsComSession);
    }

    void cleanup()
    {
        m_session.reset();
        m_port.reset();
    }

    void handshakeAtMostOnce_data()
    {
        QTest::addColumn<int>("pendingAtStart");
        QTest::addColumn<int>("handshakes");
        QTest::newRow("detection had no answer") << 1 << 1;
        QTest::newRow("detection had the answer") << -1 << 0;
    }

    void handshakeAtMostOnce()
    {
        QFETCH(int, pendingAtStart);
        QFETCH(int, handshakes);
        // 1 makes the session write the handshake; -1 means detection already had its answer.
        g_handshakePending = pendingAtStart;
        runFor(400); // the display stays silent
        QCOMPARE(handshakesWritten(), handshakes);
        // In both rows the flag ends at -1, so any later pass writes no handshake.
        QCOMPARE(g_handshakePending.load(), -1);
        if (handshakes == 1) {
            // When one handshake is expected, the peer must have received exactly that PC-header
            // frame and nothing more.
            const QByteArray expected = compatibleFrame(handshakePayload(), pcHeader());
            QCOMPARE(peer().received().toHex(' '), expected.toHex(' '));
        }
    }

    void handshakeAnswerIsNeverAnOpenRequest()
    {
        QSignalSpy opens(PUB_SS, SIGNAL(signal_openProcFromFileNameRa2Ra3(QString)));
        runFor(200);
        QCOMPARE(g_handshakePending.load(), -1);
        // This is the same payload the display would answer with, arriving when no handshake is
        // pending.
        peer().send(compatibleFrame(handshakePayload())); // long after the handshake
        QVERIFY(runUntilRead(1));
        QCOMPARE(m_log->count(kTag, "===>Get Android Handshake return success"), 1); // the message ends in its own line feed
        QCOMPARE(opens.count(), 0);
    }

    void uploadOnItsFlag_data()
    {
        QTest::addColumn<bool>("portOpen");
        QTest::newRow("sent") << true;
        QTest::newRow("port closed") << false;
    }

    void uploadOnItsFlag()
    {
        QFETCH(bool, portOpen);
        // With no handshake pending, the pass writes only the upload, so the peer's only frame is
        // that upload.
        g_handshakePending = -1;
        if (!portOpen)
            g_comDev.CloseCom();
        QSignalSpy failed(PUB_SS, SIGNAL(SignalSendFileToAndroidFailed()));
        const QByteArray payload = hexText("#clear");
        // A single entry: the hex text of "#clear".
        OPS_SndAppToRa2Ra3(1, {CharList(payload.begin(), payload.end())});

        // One pass must handle the request completely, whether the port is open or closed.
        m_session->RunPass();

        // The request flag drops to -1 in both rows, sent or failed.
        QCOMPARE(g_sendRa2Ra3Request.load(), -1);
        QCOMPARE(failed.count(), portOpen ? 0 : 1);
        if (portOpen)
            QVERIFY(peer().waitForFrames(1, 2000));
        const QList<Frame> frames = peer().frames();
        QCOMPARE(frames.size(), portOpen ? 1 : 0);
        if (portOpen)
            QCOMPARE(frames.first().bytes.toHex(' '), compatibleFrame(payload, pcHeader()).toHex(' '));
        QCOMPARE(m_log->count(kTag, portOpen ? "[Compatible Mode]: Ops write files to Android success"
                                             : "[Compatible Mode]: Ops write files to Android failed"),
                 1);
    }

    void openRequestsAreDecoded_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("Hi") << compatibleFrame(hexText("Hi")) << QStringList{"Hi"};
        QTest::newRow("Chinese") << compatibleFrame(hexText("记事本")) << QStringList{"记事本"};
        QTest::newRow("beyond U+FFFF") << compatibleFrame(hexText("a\U0001F600")) << QStringList{"a\U0001F600"};
        QByteArray otherByte4 = compatibleFrame(hexText("Hi"));
        // Byte 4 is changed, and the row expects the name to be decoded anyway.
        otherByte4[4] = char(0x7E);
        QTest::newRow("any byte 4") << otherByte4 << QStringList{"Hi"};
        QTest::newRow("bad end bytes") << withBadEnd(compatibleFrame(hexText("Hi"))) << QStringList{};
        // A frame that carries the PC's header is not taken as an open request.
        QTest::newRow("the PC's header") << compatibleFrame(hexText("Hi"), pcHeader()) << QStringList{};
    }

    void openRequestsAreDecoded()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, opened);
        g_handshakePending = -1;
        QSignalSpy opens(PUB_SS, SIGNAL(signal_openProcFromFileNameRa2Ra3(QString)));
        peer().send(frame);
        // A frame the framed read drops never shows up as read; give it the time it would take.
        if (opened.isEmpty())
            runFor(300);
        else
            QVERIFY(runUntil([&] { return !opens.isEmpty(); }));
        QStringList got;
        for (const QList<QVariant>& call : opens)
            got << call.value(0).toString();
        QCOMPARE(got, opened);
        // The session answers nothing, and with the handshake flag at -1 it writes no handshake
        // either.
        QVERIFY(peer().received().isEmpty()); // nothing is answered
    }
};

QTEST_GUILESS_MAIN(TestCompatibleThread)
#include "tst_compatible_thread.moc"
