// The newer family's protocol thread, one pass at a time, against a display on a pty.

#include "link/display_protocol.h"
#include "link/link_manager.h"
#include "link/protocol_threads.h"
#include "platform/keyboard.h"
#include "tests/link/link_fixture.h"
#include "tests/support/keyboard_recorder.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace peer;
using KeyEvent = KeyboardRecorder::Event;
// Registered so that QVector<KeyEvent> can serve as a QTest data column.
Q_DECLARE_METATYPE(QVector<KeyEvent>)

namespace {

// The log tag under which the protocol thread's messages are filed. Read counts and the expected
// log lines are filtered by it.
const char kTag[] = "OpsCom_ThreadFn";

// Every signal of PUB_SS emitted on this thread, by name.
class SignalRecorder
{
public:
    // Spies on the signals from methodOffset() on, that is, those declared by PUB_SS's own class
    // and not inherited ones. Only emissions after construction are caught, so the recorder must
    // exist before the frame is sent.
    SignalRecorder()
    {
        const QMetaObject* meta = PUB_SS->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(new QSignalSpy(PUB_SS, method));
        }
    }

    // Lists names grouped by signal in declaration order, each repeated once per emission. The
    // order compared is therefore method-index order, not the order of emission.
    QStringList emitted() const
    {
        QStringList names;
        for (const auto& spy : m_spies) {
            for (int i = 0; i < spy->count(); ++i)
                names << QString::fromLatin1(spy->signal());
        }
        return names;
    }

    // Returns the arguments of the first emission whose signature matches exactly, or an empty
    // list if that signal never fired.
    QVariantList arguments(const char* signature) const
    {
        for (const auto& spy : m_spies) {
            if (spy->signal() == signature && !spy->isEmpty())
                return spy->first();
        }
        return {};
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

class TestNewerThread : public QObject
{
    Q_OBJECT

    std::unique_ptr<OpenDisplayPort> m_port;
    std::unique_ptr<OpsComSession> m_session;
    std::unique_ptr<LogCapture> m_log;

    // The peer on the display side of the pty: it sends frames to the thread and records what the
    // thread writes.
    DisplayPeer& peer() { return m_port->display.peer; }

    // Runs session passes until done() holds, giving up after timeoutMs. The result is false on
    // timeout.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return runPassesUntil(*m_session, done, timeoutMs);
    }

    // Passes until the thread has read `frames` frames from the line.
    bool runUntilRead(int frames)
    {
        return runUntil([&] { return readCount() >= frames; });
    }

    // Counts the " ==> get data(" log lines under kTag. The thread writes one of these per frame
    // it reads from the line.
    int readCount() const
    {
        int reads = 0;
        for (const QString& message : m_log->messages(kTag))
            reads += message.startsWith(" ==> get data(") ? 1 : 0;
        return reads;
    }

    // Every frame the thread wrote to the display, in the order received.
    QList<QByteArray> answersFromThread() const
    {
        QList<QByteArray> answers;
        for (const Frame& frame : m_port->display.peer.frames())
            answers << frame.bytes;
        return answers;
    }

private slots:
    void init()
    {
        // The link flags are global, so they are reset first so that no request raised by an
        // earlier case leaks into this one.
        resetLinkFlags();
        m_log.reset(new LogCapture);
        // Port 3 is opened before the session is made, so the session always starts on an open
        // line.
        m_port.reset(new OpenDisplayPort(3));
        QVERIFY(m_port->opened);
        m_session.reset(new OpsComSession);
    }

    void cleanup()
    {
        // The session goes before the port it reads from.
        m_session.reset();
        m_port.reset();
    }

    void displayCommandsBecomeSignals_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("signalNames");
        QTest::newRow("clear confirmed") << newerFrame(0x90, kAnswer, hexBytes("00"))
                                         << QStringList{"SignalClearAllApp()"};
        // A clear answer is signalled only when its status byte is 00.
        QTest::newRow("clear with status 01") << newerFrame(0x90, kAnswer, hexBytes("01")) << QStringList{};
        QTest::newRow("shared-USB request") << newerFrame(0x92, kRequest)
                                            << QStringList{"SignalPubUsbStatusCheck()"};
        QTest::newRow("camera request 80") << newerFrame(0x80, kRequest)
                                           << QStringList{"SignalCameraStatusCheck()"};
        QTest::newRow("camera request 81") << newerFrame(0x81, kRequest)
                                           << QStringList{"SignalCameraStatusCheck()"};
        // A camera request with a parameter byte is not taken as a camera request.
        QTest::newRow("camera with a parameter") << newerFrame(0x80, kRequest, hexBytes("01")) << QStringList{};
        QTest::newRow("unknown command") << newerFrame(0x55, kRequest) << QStringList{};
        QByteArray wrongMagic = newerFrame(0x92, kRequest);
        // Changing the byte at index 5 makes an otherwise valid request silent.
        wrongMagic[5] = char(0xC5);
        QTest::newRow("wrong fixed bytes") << wrongMagic << QStringList{};
    }

    void displayCommandsBecomeSignals()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, signalNames);
        SignalRecorder signalsSeen;
        peer().send(frame);
        QVERIFY(runUntilRead(1));
        QCOMPARE(signalsSeen.emitted(), signalNames);
        QVERIFY(answersFromThread().isEmpty()); // requests are answered once the flags say so
    }

    void openAppIsSignalledAndAcknowledged_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("signalled");
        QTest::newRow("plain") << QByteArray("Notepad") << QString("Notepad");
        QTest::newRow("Chinese") << QString("记事本").toUtf8() << QString("记事本");
        // The signalled name stops at the first zero byte, while the answer below echoes all nine
        // bytes.
        QTest::newRow("00 inside") << QByteArray("Paint\0Old", 9) << QString("Paint");
        // 52 name bytes make a 64-byte request, the most the reading buffer takes.
        QTest::newRow("52 bytes, the most a frame holds") << QByteArray(52, 'n') << QString(52, 'n');
        // An empty name gives LEN 9 and is still accepted and signalled as an empty string.
        QTest::newRow("LEN 9, empty name") << QByteArray() << QString();
    }

    void openAppIsSignalledAndAcknowledged()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, signalled);
        SignalRecorder signalsSeen;
        peer().send(newerFrame(0xA1, kRequest, name));
        // Passes run until the peer has the thread's 0xA1 answer.
        QVERIFY(runUntil([&] { return !peer().frames(DisplayPeer::newer(0xA1, kAnswer)).isEmpty(); }));

        QCOMPARE(signalsSeen.emitted(), QStringList{"signal_openProcFromFileName(QString)"});
        QCOMPARE(signalsSeen.arguments("signal_openProcFromFileName(QString)").value(0).toString(), signalled);
        // The answer carries a zero byte and then the name as sent, so its size is 12 + 1 + name,
        // as checked next.
        const QByteArray expected = newerFrame(0xA1, kAnswer, QByteArray(1, '\0') + name);
        QCOMPARE(expected.size(), name.size() + 13);
        // Hex with spaces gives a readable difference when the bytes do not match.
        QCOMPARE(peer().received().toHex(' '), expected.toHex(' '));
    }

    void openAppWithoutNameLengthIsRejected()
    {
        SignalRecorder signalsSeen;
        // LEN 08: the type byte sits where the checksum would be; there is no name length.
        peer().send(hexBytes("7f0899a2b3c402ffa1a0cf"));
        QVERIFY(runUntilRead(1));
        QVERIFY(signalsSeen.emitted().isEmpty());
        QVERIFY(peer().received().isEmpty());
        // The short request is dropped with exactly one log line, and neither a signal nor an
        // answer follows.
        QCOMPARE(m_log->count(kTag, "  open app request with bad length (8) ignored"), 1);

        // The thread goes on working after the rejected frame.
        peer().send(newerFrame(0xA1, kRequest, "Paint"));
        QVERIFY(runUntil([&] { return !peer().frames().isEmpty(); }));
        QCOMPARE(signalsSeen.emitted(), QStringList{"signal_openProcFromFileName(QString)"});
    }

    // "a" the window answered a question, "u" it was undecided.
    void cameraAnswersGoToTheirRequestsInOrder_data()
    {
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QList<QByteArray>>("answers");
        const QByteArray answer80 = hexBytes("7f0a99a2b3c402ff80a101dfcf");
        const QByteArray answer81 = hexBytes("7f0a99a2b3c402ff81a101e0cf");
        const QByteArray request80 = newerFrame(0x80, kRequest);
        const QByteArray request81 = newerFrame(0x81, kRequest);
        // A second outcome with no request left gets no answer.
        QTest::newRow("80 A0") << QList<QByteArray>{request80} << "aa" << QList<QByteArray>{answer80};
        QTest::newRow("80 A0 then 81 A0")
            << QList<QByteArray>{request80, request81} << "aa" << QList<QByteArray>{answer80, answer81};
        QTest::newRow("81 A0 then 80 A0")
            << QList<QByteArray>{request81, request80} << "aa" << QList<QByteArray>{answer81, answer80};
        QTest::newRow("80 A0 twice") << QList<QByteArray>{request80, request80} << "aa"
                                     << QList<QByteArray>{answer80, answer80};
        // Trace: 'a' answers the first 80, 'u' drops 81 without a frame, and the last 'a' answers
        // the second 80.
        QTest::newRow("80, 81 undecided, 80")
            << QList<QByteArray>{request80, request81, request80} << "aua"
            << QList<QByteArray>{answer80, answer80};
        QTest::newRow("80 undecided, then 81")
            << QList<QByteArray>{request80, request81} << "ua" << QList<QByteArray>{answer81};
        // A request with a parameter never becomes a question, so both outcomes find none and
        // nothing is written.
        QTest::newRow("80 A0 with a parameter")
            << QList<QByteArray>{newerFrame(0x80, kRequest, hexBytes("01"))} << "aa" << QList<QByteArray>{};
        QTest::newRow("no request") << QList<QByteArray>{} << "aa" << QList<QByteArray>{};
    }

    void cameraAnswersGoToTheirRequestsInOrder()
    {
        QFETCH(QList<QByteArray>, requests);
        QFETCH(QString, outcomes);
        QFETCH(QList<QByteArray>, answers);
        for (const QByteArray& request : requests)
            peer().send(request);
        QVERIFY(runUntilRead(requests.size()));

        // The window's outcomes, one per question, as they come one pass after another.
        for (QChar outcome : outcomes) {
            OPS_HandCameraOutcome(outcome == 'a');
            // The number of outcomes handed so far. The next one is handed only after the thread
            // has taken this many.
            const int handed = g_cameraCommandFlag;
            QVERIFY(runUntil([=] { return g_cameraOutcomesTaken == handed; }));
        }
        // The expected answers must arrive within 3 s.
        QVERIFY(peer().waitForFrames(answers.size(), 3000));
        // This wait is expected to time out. Its result is ignored, and any extra frame would
        // still show in the comparison below.
        peer().waitForFrames(answers.size() + 1, 200); // nothing more may follow
        QCOMPARE(answersFromThread(), answers);
        QVERIFY(m_session->cameraQuestions.isEmpty());
        // One write log line per answer written.
        QCOMPARE(m_log->messages(kTag).filter("write=========1========>").size(), answers.size());
    }

    // No more questions wait than the window's outcomes have slots: one beyond is not
    // asked, so every outcome still meets its own question.
    void cameraRequestsBeyondTheBoundAreNotAsked()
    {
        SignalRecorder signalsSeen;
        // One request more than the slots hold. Only the last is 0x80, so if it were asked, an
        // 0x80 answer would appear below.
        for (int i = 0; i <= kCameraOutcomeSlots; ++i)
            peer().send(newerFrame(i == kCameraOutcomeSlots ? 0x80 : 0x81, kRequest));
        QVERIFY(runUntilRead(kCameraOutcomeSlots + 1));
        // The request beyond the bound raises no signal and is logged once.
        QCOMPARE(signalsSeen.emitted().size(), kCameraOutcomeSlots);
        QCOMPARE(m_log->count(kTag, QStringLiteral("Camera commands ignored: %1 earlier ones still wait for "
                                                   "their answers.").arg(kCameraOutcomeSlots)),
                 1);
        for (int i = 0; i < kCameraOutcomeSlots; ++i)
            OPS_HandCameraOutcome(true);
        QVERIFY(runUntil([] { return g_cameraOutcomesTaken == kCameraOutcomeSlots; }));
        QVERIFY(peer().waitForFrames(kCameraOutcomeSlots, 3000));
        const QList<QByteArray> answers = answersFromThread();
        QCOMPARE(answers.size(), kCameraOutcomeSlots);
        // All answers are for 0x81, so the extra 0x80 request was never queued.
        QCOMPARE(answers.count(newerFrame(0x81, kAnswer, hexBytes("01"))), kCameraOutcomeSlots);
    }

    void answerFlagsBecomeFixedFrames_data()
    {
        QTest::addColumn<int>("clear");
        QTest::addColumn<int>("pubUsb");
        QTest::addColumn<QByteArray>("written");
        // The clear flag gives the first frame, and a shared-USB status of 1 or 0 gives an allowed
        // or refused answer. -1 means nothing to answer.
        QTest::newRow("clear") << 1 << -1 << hexBytes("7f0999a2b3c402ff90a0eccf00");
        QTest::newRow("shared USB allowed") << 0 << 1 << hexBytes("7f0a99a2b3c402ff92a101f1cf");
        QTest::newRow("shared USB not allowed") << 0 << 0 << hexBytes("7f0a99a2b3c402ff92a100f0cf");
        QTest::newRow("nothing to send") << 0 << -1 << QByteArray();
    }

    void answerFlagsBecomeFixedFrames()
    {
        QFETCH(int, clear);
        QFETCH(int, pubUsb);
        QFETCH(QByteArray, written);
        g_clearRequest = clear;
        g_pubUsbStatus = pubUsb;
        // A single pass serves the raised flags without waiting for the line.
        m_session->RunPass();
        // Both flags return to their idle values, 0 and -1, once served.
        QCOMPARE(g_clearRequest.load(), 0);
        QCOMPARE(g_pubUsbStatus.load(), -1);
        // This wait is expected to time out, so that anything written beyond the expected bytes
        // would show.
        peer().waitForBytes(written.size() + 1, 300); // nothing more may follow
        QCOMPARE(peer().received().toHex(' '), written.toHex(' '));
    }

    void onePassServesEveryFlagInOrder_data()
    {
        QTest::addColumn<bool>("displayAgrees");
        QTest::newRow("display acknowledges") << true;
        QTest::newRow("display refuses delete and transfer") << false;
    }

    void onePassServesEveryFlagInOrder()
    {
        QFETCH(bool, displayAgrees);
        const Reply reply = displayAgrees ? Reply::ack() : Reply::refuse();
        // The reply is used for the delete (0x91) and for both transfer commands the pass reaches.
        peer().answer({0x91, 0xAB, 0xAF}, reply);
        SignalRecorder signalsSeen;
        g_clearRequest = 1;
        // Returns the id that the delete answer and its signal are looked up by.
        const int deleteRequest = OPS_RaiseDeleteRequest(QStringLiteral("Paint"));
        g_pubUsbStatus = 1;
        // A pending question, so that the outcome has a question to answer.
        m_session->cameraQuestions.append(0x81);
        OPS_HandCameraOutcome(true);
        // A transfer of zero entries: only the start and end frames, with no packets.
        const int transfer = OPS_SndAppToAndroid(0, {}, {});

        m_session->RunPass();

        // One pass writes in this fixed order: clear, delete, shared USB, camera answer, transfer
        // start.
        QList<QByteArray> expected = {newerFrame(0x90, kRequest), newerFrame(0x91, kRequest, hexBytes("0100") + "Paint"),
                                      newerFrame(0x92, kAnswer, hexBytes("01")), newerFrame(0x81, kAnswer, hexBytes("01")),
                                      newerFrame(0xAB, kRequest, hexBytes("0000"))};
        if (displayAgrees)
            expected << newerFrame(0xAF, kRequest, hexBytes("0000"));
        else
            expected << expected.last() << expected.last(); // three tries of the start
        QCOMPARE(answersFromThread(), expected);
        // The pass lowers every request flag, whether the display agreed or not.
        QCOMPARE(g_clearRequest.load() + g_deleteRequest.load() + g_sendFilesRequest.load(), 0);
        QCOMPARE(OPS_TakeCameraOutcome(), -1);
        QVERIFY(m_session->cameraQuestions.isEmpty());
        QCOMPARE(g_pubUsbStatus.load(), -1);
        // The delete answer reads 1 when acknowledged and 0 when refused.
        QCOMPARE(OPS_ReadDeleteAnswer(deleteRequest), displayAgrees ? 1 : 0);
        // In index order; the reports name the transfer and the delete request they answer.
        const QStringList expectedSignals =
            displayAgrees ? QStringList{"SignalTotalPkgNum(int)", "SignalTransferTotalPkgNum(int,int)",
                                        "SignalTransferEnded(int,int)", "SignalDeleteAnswered(int,int)"}
                          : QStringList{"SignalSendFileToAndroidFailed()", "SignalTransferEnded(int,int)",
                                        "SignalDeleteAnswered(int,int)"};
        QCOMPARE(signalsSeen.emitted(), expectedSignals);
        // The transfer signal carries the id from OPS_SndAppToAndroid and a status: 0 on success,
        // 1 after the refused start.
        QCOMPARE(signalsSeen.arguments("SignalTransferEnded(int,int)"),
                 (QVariantList{transfer, displayAgrees ? 0 : 1}));
        QCOMPARE(signalsSeen.arguments("SignalDeleteAnswered(int,int)"),
                 (QVariantList{deleteRequest, displayAgrees ? 1 : 0}));
        QCOMPARE(m_log->count(kTag, displayAgrees ? "[Ty4 Ty2 Ty1]: Ops write files to Android success"
                                                  : "Ops write files to Android failed"),
                 1);
    }

    // An idle thread waits for the line; raising a flag must end that wait, whichever way
    // the raising side stores it.
    void raisingAFlagWakesTheIdleThread()
    {
        // Every request flag is checked both ways: plain assignment and an explicit release store
        // must each bump the arrival count that ends the thread's wait.
        RequestFlag* const flags[] = {&g_sendFilesRequest, &g_sendRa2Ra3Request, &g_clearRequest,
                                      &g_deleteRequest, &g_pubUsbStatus};
        for (RequestFlag* flag : flags) {
            // The flag's idle value is put back afterwards, so the next flag starts from a quiet
            // state.
            const int idle = flag->load();
            unsigned seen = g_comDev.ArrivalCount();
            *flag = 1;
            QVERIFY(g_comDev.ArrivalCount() != seen);
            seen = g_comDev.ArrivalCount();
            flag->store(idle, std::memory_order_release);
            QVERIFY(g_comDev.ArrivalCount() != seen);
        }
        const unsigned seen = g_comDev.ArrivalCount();
        // Handing a camera outcome must wake the thread as well.
        OPS_HandCameraOutcome(true);
        QVERIFY(g_comDev.ArrivalCount() != seen);
    }

    void failingWritesCostThreeTriesAndResetTheFlag_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("failure");
        QTest::newRow("clear") << "clear" << "Write Clear App List Commands to Com failed";
        QTest::newRow("shared USB allowed") << "usb1" << "Write allow switch PubUSB  Commands to Com failed";
        QTest::newRow("shared USB not allowed") << "usb0"
                                                << "Write not allow switch PubUSB  Commands to Com failed";
        QTest::newRow("camera") << "camera" << "Write Camera Positive Commands to Com failed";
    }

    void failingWritesCostThreeTriesAndResetTheFlag()
    {
        QFETCH(QString, request);
        QFETCH(QString, failure);
        g_comDev.CloseCom(); // the display went away: every write fails
        if (request == "clear")
            g_clearRequest = 1;
        else if (request == "usb1")
            g_pubUsbStatus = 1;
        else if (request == "usb0")
            g_pubUsbStatus = 0;
        else {
            // The question the outcome will answer.
            m_session->cameraQuestions.append(0x80);
            OPS_HandCameraOutcome(true);
        }
        QElapsedTimer timer;
        timer.start();
        // One pass over a closed port: each write fails three times.
        m_session->RunPass();
        QVERIFY(timer.elapsed() >= 270); // three pauses of 100 ms

        // The flag is lowered, or the outcome taken, even though every write failed.
        QCOMPARE(g_clearRequest.load(), 0);
        QCOMPARE(g_pubUsbStatus.load(), -1);
        QCOMPARE(OPS_TakeCameraOutcome(), -1);
        QStringList failures = m_log->messages(kTag).filter(failure);
        // Exactly three failures, numbered 1 to 3.
        QCOMPARE(failures, (QStringList{failure + " (1)", failure + " (2)", failure + " (3)"}));
        if (request != "camera")
            return;
        // Still owed, and written with the next outcome, before that outcome's own answer.
        QCOMPARE(m_session->cameraQuestions.size(), 1);
        QCOMPARE(m_session->cameraQuestions.at(0).command, (unsigned char)0x80);
        // The port is reopened so that the owed answer can now be written.
        QVERIFY(openComDevOnPort(3));
        m_session->cameraQuestions.append(0x81);
        OPS_HandCameraOutcome(true);
        // One pass writes the owed 0x80 answer before the 0x81 answer for the new outcome.
        m_session->RunPass();
        QVERIFY(peer().waitForFrames(2, 3000));
        QCOMPARE(answersFromThread(), (QList<QByteArray>{newerFrame(0x80, kAnswer, hexBytes("01")),
                                                         newerFrame(0x81, kAnswer, hexBytes("01"))}));
        QVERIFY(m_session->cameraQuestions.isEmpty());
    }

    void keyCommandsPressTheirKeys_data()
    {
        using namespace platform;
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QVector<KeyEvent>>("events");
        QTest::addColumn<int>("pauseBefore"); // index of the event that follows the 100 ms pause
        // Only the key-down of the minus or plus key carries this nonzero fourth field.
        const std::uintptr_t extra = 0x20000000;
        QTest::newRow("70 Page Up") << 0x70 << "Receive PgUp commands success."
                                    << QVector<KeyEvent>{{VK_PRIOR, 0, 0, 0}, {VK_PRIOR, 0, KEYEVENTF_KEYUP, 0}}
                                    << 1;
        QTest::newRow("71 Page Down") << 0x71 << "ReceivePgDn commands success."
                                      << QVector<KeyEvent>{{VK_NEXT, 0, 0, 0}, {VK_NEXT, 0, KEYEVENTF_KEYUP, 0}}
                                      << 1;
        QTest::newRow("60 Ctrl and minus")
            << 0x60 << "Receive ZoomIn commands success."
            << QVector<KeyEvent>{{VK_CONTROL, 0, 0, 0},
                                 {VK_OEM_MINUS, 0, 0, extra},
                                 {VK_OEM_MINUS, 0, KEYEVENTF_KEYUP, 0},
                                 {VK_CONTROL, 0, KEYEVENTF_KEYUP, 0}}
            << 2;
        QTest::newRow("61 Ctrl and plus")
            << 0x61 << "Receive ZoomOut commands success."
            << QVector<KeyEvent>{{VK_CONTROL, 0, 0, 0},
                                 {VK_OEM_PLUS, 0, 0, extra},
                                 {VK_OEM_PLUS, 0, KEYEVENTF_KEYUP, 0},
                                 {VK_CONTROL, 0, KEYEVENTF_KEYUP, 0}}
            << 2;
    }

    void keyCommandsPressTheirKeys()
    {
        QFETCH(int, command);
        QFETCH(QString, logLine);
        QFETCH(QVector<KeyEvent>, events);
        QFETCH(int, pauseBefore);
        KeyboardRecorder keys;
        // Each key command is a request with no parameters.
        peer().send(newerFrame(static_cast<unsigned char>(command), kRequest));
        QVERIFY(runUntilRead(1));

        const QVector<KeyEvent> pressed = keys.events();
        QCOMPARE(pressed, events);
        // At least 95 ms must separate the event after the pause from the one before it.
        QVERIFY(pressed[pauseBefore].atMs - pressed[pauseBefore - 1].atMs >= 95);
        QCOMPARE(m_log->count(kTag, logLine), 1);
        // Key commands get no answer.
        QVERIFY(peer().received().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNewerThread)
#include "tst_newer_thread.moc"
