// Detection of the display's family and port over the ports of a port map of the test's own.
// A silent port costs about 1.5 s, so the slow cases are few.

#include "common/config.h"
#include "link/compatible_handshake.h"
#include "link/display_protocol.h"
#include "link/link_manager.h"
#include "link/protocol_threads.h"
#include "tests/link/link_fixture.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace peer;

namespace {

const char kProbeTag[] = "get_handshake_status";
const char kDetectionTag[] = "distinguish_device";
const char kCompatibleThreadStarted[] = "++++++++++create Compatible Mode ops_com_thread success++++++++++";

QByteArray handshakePayload()
{
    return hexText(QString::fromLatin1(kHandshakeWord));
}

QByteArray firmwareRequestOnTheLine()
{
    return newerFrame(0x93, kRequest) + QByteArray(1, '\0');
}

struct Emission {
    QString name;
    qint64 atMs;
};

} // namespace

class TestDetection : public QObject
{
    Q_OBJECT

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<PortMapDir> m_ports;
    QList<Emission> m_emitted;
    QList<QString> m_opened;
    QElapsedTimer m_clock;
    QList<QMetaObject::Connection> m_connections;

    QStringList emittedNames() const
    {
        QStringList names;
        for (const Emission& e : m_emitted)
            names << e.name;
        return names;
    }

    void record(const QString& name) { m_emitted << Emission{name, m_clock.elapsed()}; }

    // Messages of one tag that start with a prefix.
    QStringList lines(const char* tag, const QString& prefix) const
    {
        QStringList found;
        for (const QString& message : m_log->messages(tag)) {
            if (message.startsWith(prefix))
                found << message;
        }
        return found;
    }

    static HandshakeResult probe()
    {
        HandshakeResult* result = get_handshake_status();
        const HandshakeResult copy = *result;
        delete result;
        return copy;
    }

private slots:
    void init()
    {
        resetLinkFlags();
        g_protocolThreadsRun = true;
        m_log.reset(new LogCapture);
        m_ports.reset(new PortMapDir);
        m_emitted.clear();
        m_opened.clear();
        m_clock.start();
        // Detection runs on this thread, so its signals arrive at once; the protocol
        // threads' signals come queued.
        m_connections = {
            connect(PUB_SS, &PUBComClass::SignalOpenComSuccess, this, [this] { record("success"); }),
            connect(PUB_SS, &PUBComClass::SignalOpenComFailed, this, [this] { record("failed"); }),
            connect(PUB_SS, &PUBComClass::SignalTy4FirmwareCheck, this, [this] { record("firmware"); }),
            connect(PUB_SS, &PUBComClass::SignalPubUsbStatusCheck, this, [this] { record("pubUsb"); }),
            connect(PUB_SS, &PUBComClass::signal_openProcFromFileNameRa2Ra3, this,
                    [this](QString name) { m_opened << name; }),
        };
    }

    void cleanup()
    {
        for (const auto& c : m_connections)
            disconnect(c);
        QVERIFY(StopProtocolThreads(5000));
        g_comDev.CloseCom();
        m_ports.reset();
    }

    void portNamesInStringOrder()
    {
        for (int number : {2, 11, 1, 10})
            QVERIFY(m_ports->addPort(number, QStringLiteral("/nonexistent")));
        QCOMPARE(get_serial_port_names(), (QStringList{"COM1", "COM10", "COM11", "COM2"}));
    }

    void noPortsFallBackToCom1AtOnce()
    {
        distinguish_device(nullptr);
        QVERIFY(lines(kProbeTag, "==>INDEX").isEmpty());
        QCOMPARE(lines(kProbeTag, "ERROR+++Handshake Status"),
                 QStringList{"ERROR+++Handshake Status:[-1] [-1]"});
        QCOMPARE(emittedNames(), QStringList{"failed"}); // COM1 does not exist either
        QCOMPARE(m_log->count(kDetectionTag, kCompatibleThreadStarted), 1);
        // The thread runs without a port: its one handshake fails.
        QTRY_COMPARE(m_log->count("Ra2Ra3OpsCom_ThreadFn", "[Compatible Mode]: Ops write handshake to Android failed"), 1);
        QCOMPARE(comNo, 1);
    }

    void newerDisplayOnCom10IsFoundBeforeCom2()
    {
        DisplayOnPort com2(*m_ports, 2);
        DisplayOnPort com10(*m_ports, 10);
        // Answers both probes: the newer one comes first and wins.
        com10.peer.answer(0x93, Reply::ack());
        com10.peer.answerHandshake(handshakePayload());

        distinguish_device(nullptr);

        QCOMPARE(lines(kProbeTag, "==>INDEX"), QStringList{"==>INDEX[10]: SERIAL DEVICE (COM10)"});
        QVERIFY(com2.peer.received().isEmpty());
        QCOMPARE(com10.peer.received().toHex(' '), firmwareRequestOnTheLine().toHex(' '));
        QCOMPARE(lines(kProbeTag, "Ty4+++"), QStringList{"Ty4+++Handshake Status:[0] [10]"});
        QCOMPARE(emittedNames(), (QStringList{"firmware", "success", "success"}));
        QVERIFY(m_emitted[2].atMs - m_emitted[1].atMs >= 95);
        QCOMPARE(g_firmwareCheckPending.load(), -1);
        QCOMPARE(g_handshakePending.load(), 1);
        QCOMPARE(comNo, 10);
        QVERIFY(g_comDev.IsOpen());

        // The newer thread serves the port that was kept open.
        com10.peer.send(newerFrame(0x92, kRequest));
        QTRY_COMPARE(emittedNames().count("pubUsb"), 1);
    }

    void newerAnswerAfterMisses_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("answer to the third request")
            << QList<Reply>{Reply::silent(), Reply::silent(), Reply::ack()}
            << QStringList{"[1]Write request check ty4 firmware status commands success.",
                           "[2]Write request check ty4 firmware status commands success.",
                           "[3]Write request check ty4 firmware status commands success."};
        QTest::newRow("a foreign 7F frame first costs no miss")
            << QList<Reply>{Reply::raw(newerFrame(0x55, kAnswer, hexBytes("00"))), Reply::ack()}
            << QStringList{"[1]Write request check ty4 firmware status commands success.",
                           "[1]Write request check ty4 firmware status commands success."};
    }

    void newerAnswerAfterMisses()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, writes);
        DisplayOnPort com1(*m_ports, 1);
        com1.peer.answer(0x93, replies);

        const HandshakeResult result = probe();
        QCOMPARE(result.status, 0);
        QCOMPARE(result.port, 1);
        QCOMPARE(lines(kProbeTag, "["), writes);
        QCOMPARE(com1.peer.frames(DisplayPeer::newer(0x93)).size(), writes.size());
    }

    void compatibleDisplayIsFoundAndServed()
    {
        DisplayOnPort com1(*m_ports, 1);
        com1.peer.answerHandshake(handshakePayload());

        distinguish_device(nullptr);

        QCOMPARE(lines(kProbeTag, "[").size(), 5); // five newer requests, all missed
        QCOMPARE(lines(kProbeTag, "Ra2/Ra3+++"), QStringList{"Ra2/Ra3+++Handshake Status:[1] [1]"});
        QCOMPARE(emittedNames(), (QStringList{"success", "success"}));
        QCOMPARE(m_log->count(kDetectionTag, kCompatibleThreadStarted), 1);
        QCOMPARE(g_firmwareCheckPending.load(), 1);
        QCOMPARE(g_handshakePending.load(), -1);
        const QByteArray handshake = compatibleFrame(handshakePayload(), pcHeader());
        QCOMPARE(com1.peer.frames(DisplayPeer::compatiblePayload(handshakePayload())).value(0).bytes.toHex(' '),
                 handshake.toHex(' '));

        // The thread sends no handshake of its own and passes the display's requests on.
        com1.peer.send(compatibleFrame(hexText("Hi")));
        QTRY_COMPARE(m_opened, QList<QString>{"Hi"});
        QCOMPARE(com1.peer.frames(DisplayPeer::compatiblePayload(handshakePayload())).size(), 1);
    }

    void handshakeAnswerComparesPayloadOnly_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<int>("handshakes");
        const QByteArray answer = compatibleFrame(handshakePayload());
        QByteArray otherByte4 = answer;
        otherByte4[4] = char(0x42);
        QTest::newRow("another byte 4") << QList<Reply>{Reply::raw(otherByte4)} << 1;
        QTest::newRow("another checksum") << QList<Reply>{Reply::raw(withBadChecksum(answer))} << 1;
        QTest::newRow("another frame first, no miss")
            << QList<Reply>{Reply::raw(compatibleFrame(hexText("x"))), Reply::raw(answer)} << 2;
    }

    void handshakeAnswerComparesPayloadOnly()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(int, handshakes);
        DisplayOnPort com1(*m_ports, 1);
        com1.peer.answer(DisplayPeer::compatiblePayload(handshakePayload()), replies);

        const HandshakeResult result = probe();
        QCOMPARE(result.status, 1);
        QCOMPARE(result.port, 1);
        QCOMPARE(com1.peer.frames(DisplayPeer::compatiblePayload(handshakePayload())).size(), handshakes);
    }

    void wrongPayloadFallsBackToCom1()
    {
        DisplayOnPort com1(*m_ports, 1);
        // Answered once with another word, a frame like any other, then silence.
        com1.peer.answer(DisplayPeer::compatiblePayload(handshakePayload()),
                         {Reply::raw(compatibleFrame(hexText(QStringLiteral("hellx")))), Reply::silent()});

        distinguish_device(nullptr);

        QCOMPARE(lines(kProbeTag, "ERROR+++"), QStringList{"ERROR+++Handshake Status:[-1] [-1]"});
        QCOMPARE(emittedNames(), QStringList{"success"});
        QCOMPARE(lines(kDetectionTag, "NOT Ra2/Ra3"), QStringList{"NOT Ra2/Ra3 Ty4 SELECT COM[1](\\\\.\\COM1)"});
        QCOMPARE(m_log->count(kDetectionTag, kCompatibleThreadStarted), 1);
        // The answer costs no miss: six handshakes for the probe, then the thread's own try.
        QTRY_COMPARE(com1.peer.frames(DisplayPeer::compatiblePayload(handshakePayload())).size(), 7);
    }

    // Slow (about 11 s): the bound on a port that never stops sending other frames.
    void endlessForeignFramesEndTheProbe()
    {
        DisplayOnPort com1(*m_ports, 1);
        // All the frames the probe will read come at the first request: answering each
        // request in time for its read would put a hundred races with the machine's load
        // into the test instead of one.
        com1.peer.answer(0x93, QList<Reply>{Reply::raw(newerFrame(0x55, kAnswer, hexBytes("00")).repeated(100)),
                                            Reply::silent()});
        com1.peer.answerHandshake(handshakePayload());

        const HandshakeResult result = probe();
        QCOMPARE(result.status, 1);
        // Every 20 foreign frames count as one miss, and five misses end the probe.
        QCOMPARE(com1.peer.frames(DisplayPeer::newer(0x93)).size(), 100);
        QCOMPARE(lines(kProbeTag, "[5]Write request").size(), 20);
    }
};

QTEST_GUILESS_MAIN(TestDetection)
#include "tst_detection.moc"
