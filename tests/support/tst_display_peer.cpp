// The display peer is the yardstick for the link's tests, so its own frames are checked
// against the byte strings the protocol documents, and its answers over a real pty.

#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace peer;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Reads from the program's end until count bytes came or timeoutMs passed.
QByteArray readSlave(int fd, int count, int timeoutMs)
{
    // The deadline is in microseconds and the remaining milliseconds are recomputed each pass, so
    // the total wait never exceeds timeoutMs. It returns what came, possibly short, once time runs
    // out or poll times out or fails; a read of 0 or an error just loops.
    QByteArray got;
    const qint64 end = DisplayPeer::nowUs() + qint64(timeoutMs) * 1000;
    while (got.size() < count) {
        const qint64 left = (end - DisplayPeer::nowUs()) / 1000;
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0)
            break;
        char b[256];
        const ssize_t n = read(fd, b, sizeof b);
        if (n > 0)
            got.append(b, int(n));
    }
    return got;
}

// The program's end of the line opened plainly, the peer on the other.
struct Line {
    // Members initialise in declaration order, so the pty exists before its slave path is opened
    // and before the peer takes its master. O_NOCTTY keeps the test from taking the pty as
    // controlling terminal.
    PtyPair pty;
    int slave = open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    DisplayPeer display{pty.masterFd()};
    // Only the slave descriptor is closed here; display and pty are destroyed afterwards, in
    // reverse order.
    ~Line() { close(slave); }
    void put(const QByteArray& b) { (void)!write(slave, b.constData(), size_t(b.size())); }
    QByteArray get(int count, int timeoutMs) { return readSlave(slave, count, timeoutMs); }
};

} // namespace

class TestDisplayPeer : public QObject
{
    Q_OBJECT

private slots:
    void builders_data()
    {
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QByteArray>("expected");
        // withBadChecksum changes only the checksum byte, as the first and fifth rows show (ef
        // against f0).
        QTest::newRow("firmware request") << newerFrame(0x93, kRequest)
                                          << hex("7f0999a2b3c402ff93a0efcf");
        QTest::newRow("firmware answer") << newerFrame(0x93, kAnswer, hex("00"))
                                         << hex("7f0a99a2b3c402ff93a100f1cf");
        QTest::newRow("shared-usb allowed") << newerFrame(0x92, kAnswer, hex("01"))
                                            << hex("7f0a99a2b3c402ff92a101f1cf");
        QTest::newRow("clear payload")
            << compatibleFrame(hexText("#clear"), pcHeader())
            << hex("aa551e0000020003") + QByteArray("00230063006c006500610072") + hex("050555aa");
        QTest::newRow("bad checksum newer") << withBadChecksum(newerFrame(0x93, kRequest))
                                            << hex("7f0999a2b3c402ff93a0f0cf");
        QTest::newRow("bad end compatible") << withBadEnd(compatibleFrame("", pcHeader()))
                                            << hex("aa550600000200030b0055ab");
    }
    void builders()
    {
        QFETCH(QByteArray, built);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex, so a failure shows the bytes one by one.
        QCOMPARE(built.toHex(' '), expected.toHex(' '));
    }

    void parser_data()
    {
        const QByteArray probe = newerFrame(0x93, kRequest);
        const QByteArray upload = compatibleFrame(hexText("#Hi"), pcHeader());
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("left");
        // takeFrames returns whole frames and keeps only an unfinished tail: padding, noise and a
        // frame with a bad end leave nothing behind, while 10 bytes of an upload stay.
        QTest::newRow("frame, pad, frame") << probe + hex("00") + upload << 2 << 0;
        QTest::newRow("noise with start bytes") << hex("7f00aa017f7f") + upload << 1 << 0;
        QTest::newRow("bad end, then good") << withBadEnd(probe) + probe << 1 << 0;
        QTest::newRow("half a frame stays") << probe + upload.left(10) << 1 << 10;
    }
    void parser()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, frames);
        QFETCH(int, left);
        QByteArray buffer = stream;
        QCOMPARE(takeFrames(buffer, 0).size(), frames);
        QCOMPARE(buffer.size(), left);
    }

    void replies_data()
    {
        const QByteArray ack = newerFrame(0xAB, kAnswer, hex("000300"));
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ack") << Reply::ack() << ack;
        QTest::newRow("refuse") << Reply::refuse(2) << newerFrame(0xAB, kAnswer, hex("020300"));
        QTest::newRow("wrong echo") << Reply::wrongEcho() << newerFrame(0xAB, kAnswer, hex("00fc00"));
        QTest::newRow("wrong checksum") << Reply::wrongChecksum() << withBadChecksum(ack);
        QTest::newRow("wrong end") << Reply::wrongEnd() << withBadEnd(ack);
        QTest::newRow("raw") << Reply::raw("xyz") << QByteArray("xyz");
        QTest::newRow("silent") << Reply::silent() << QByteArray();
    }
    void replies()
    {
        QFETCH(Reply, reply);
        QFETCH(QByteArray, expected);
        // A fresh pty per row keeps one row's reply from reaching the next.
        Line line;
        QVERIFY(line.slave >= 0);
        // The answer is set before the request is written, so the peer already has it when the
        // frame arrives.
        line.display.answer(0xAB, reply);
        const QByteArray request = newerFrame(0xAB, kRequest, hex("030000"));
        line.put(request);
        QVERIFY(line.display.waitForFrames(1, 2000));
        QCOMPARE(line.display.frames().first().bytes, request);
        // For the silent row it waits 300 ms for a single byte and expects none.
        QCOMPARE(line.get(expected.isEmpty() ? 1 : expected.size(), 300).toHex(' '),
                 expected.toHex(' '));
    }

    void sequenceLateAndHandshake()
    {
        Line line;
        QVERIFY(line.slave >= 0);
        // Requests 0x93 are answered in turn: the first not at all, the second after 150 ms.
        line.display.answer(0x93, {Reply::silent(), Reply::late(150)});
        const QByteArray handshake = hexText("abcde");
        line.display.answerHandshake(handshake);

        const QByteArray probe = newerFrame(0x93, kRequest) + hex("00");
        line.put(probe);
        // The first probe meets the silent reply, so nothing arrives within 300 ms.
        QCOMPARE(line.get(1, 300), QByteArray());
        const qint64 sentAt = DisplayPeer::nowUs();
        line.put(probe);
        // 13 bytes is the length of the firmware answer, and the 3 s wait covers the 150 ms delay.
        QCOMPARE(line.get(13, 3000), newerFrame(0x93, kAnswer, hex("00")));
        QVERIFY(DisplayPeer::nowUs() - sentAt >= 140 * 1000); // never early

        line.put(compatibleFrame(handshake, pcHeader()));
        // The handshake text comes back in a frame built without the PC header.
        QCOMPARE(line.get(32, 3000), compatibleFrame(handshake));
        // Both probes and the handshake are recorded, the unanswered probe included.
        QCOMPARE(line.display.frames().size(), 3);
    }

    void pacedAndSplitOutput()
    {
        Line line;
        QVERIFY(line.slave >= 0);
        QByteArray bytes(200, 'x');
        // At 115200 baud and ten bits per byte a byte takes about 86.8 µs, whence the 86 below.
        line.display.setPacing(115200);
        line.display.send(bytes);
        // The sizes 2 and 1 split "abcdef" into ab, c and the remaining def.
        line.display.sendSplit("abcdef", {2, 1}, 20);
        QVERIFY(line.display.waitUntilSent(5000));
        QCOMPARE(line.get(206, 2000), bytes + "abcdef");
        const QList<DisplayPeer::Chunk> sent = line.display.sentChunks();
        QCOMPARE(sent.size(), 203); // 200 paced bytes, then ab, c and def
        QVERIFY(sent.at(199).atUs - sent.at(0).atUs >= 199 * 86); // never faster than the line
    }

    void portMapFolderComesAndGoes()
    {
        // A value set beforehand shows that PortMapDir restores it, rather than merely unsetting
        // the variable.
        qputenv("QUORVEL_SERIAL_DIR", "/before");
        {
            PortMapDir ports;
            PtyPair pty;
            QCOMPARE(qgetenv("QUORVEL_SERIAL_DIR"), ports.path().toLocal8Bit());
            QVERIFY(ports.addPort(7, pty.slavePath()));
            QCOMPARE(QFileInfo(ports.path() + "/COM7").symLinkTarget(), pty.slavePath());
        }
        QCOMPARE(qgetenv("QUORVEL_SERIAL_DIR"), QByteArray("/before"));
        // Unset afterwards, so later tests find no leftover value.
        qunsetenv("QUORVEL_SERIAL_DIR");
    }
};


QTEST_GUILESS_MAIN(TestDisplayPeer)
#include "tst_display_peer.moc"
