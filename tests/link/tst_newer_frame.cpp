// Newer-family framed read and the request/answer exchange, against the display peer.

#include "link/display_protocol.h"
#include "tests/link/open_port.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace peer;

namespace {

// Turns a hex literal into raw bytes; QByteArray::fromHex skips characters that are not hex
// digits.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
// Copies the first n bytes of a read buffer into a QByteArray so it can be compared with a frame.
// n must not exceed the buffer's size.
QByteArray bytesOf(const unsigned char* b, int n) { return QByteArray(reinterpret_cast<const char*>(b), n); }

// The display's acknowledgement of kRequestFrame. It carries the same command byte with the answer
// type and three parameter bytes, so it is 12 + 3 = 15 bytes long.
const QByteArray kAck = newerFrame(0xAB, kAnswer, hex("000300")); // answer to kRequest
// The request that the Com_Write and COM_SndCmdPkg cases send. The display peer is told to answer
// command 0xAB.
const QByteArray kRequestFrame = newerFrame(0xAB, kRequest, hex("030000"));

} // namespace

class TestNewerFrame : public QObject
{
    Q_OBJECT

private slots:
    // Each case: the ring holds these bytes; one read with a buffer of this size.
    void framedRead_data()
    {
        // A frame with no parameters is 12 bytes and frame25 carries 13, so a frame with p
        // parameter bytes is 12 + p long. In each row below, the last value is how many bytes stay
        // unread after the one read.
        const QByteArray frame12 = newerFrame(0x70, kRequest);
        const QByteArray frame25 = newerFrame(0xA1, kRequest, QByteArray(13, 'n'));
        addFramedReadColumns();
        // Fewer bytes than a frame needs: -1, and all three bytes stay for a later read.
        QTest::newRow("3 bytes") << hex("414243") << 64 << -1 << QByteArray() << 3;
        // The three garbage bytes are dropped, while the two bytes that could open a frame are
        // kept and reported with -5.
        QTest::newRow("garbage, then a frame's start") << hex("4142437f09") << 64 << -5 << QByteArray() << 2;
        // Nothing can start a frame: every byte is dropped and the read returns -2.
        QTest::newRow("garbage only") << hex("414243444546") << 64 << -2 << QByteArray() << 0;
        // The frame is returned, and the trailing pad byte is not consumed by the same read.
        QTest::newRow("frame and its pad") << frame12 + hex("00") << 64 << 12 << frame12 << 1;
        // The first 12-byte frame fails its end check and is dropped whole (-3). The good frame
        // behind it stays for the next read.
        QTest::newRow("wrong end byte") << withBadEnd(frame12) + frame12 << 64 << -3 << QByteArray() << 12;
        // This read does not check the checksum: the 15-byte frame comes back byte for byte.
        QTest::newRow("wrong checksum kept") << withBadChecksum(kAck) << 64 << 15 << withBadChecksum(kAck) << 0;
        QTest::newRow("garbage before a frame") << hex("0000cf") + frame25 << 64 << 25 << frame25 << 0;
        // 52 parameter bytes give 12 + 52 = 64 bytes, exactly the buffer. The length field reads
        // 61, so the total is length + 3.
        QTest::newRow("61-byte length fills 64") << newerFrame(0xA1, kRequest, QByteArray(52, 'x')) << 64
                                                 << 64 << newerFrame(0xA1, kRequest, QByteArray(52, 'x')) << 0;
        // The 25-byte frame cannot fit a 20-byte buffer and is skipped, so the same read returns
        // the 12-byte frame behind it.
        QTest::newRow("frame over the buffer skipped") << frame25 + frame12 << 20 << 12 << frame12 << 0;
        // Worked case: 10 + 12 + 8 = 30 bytes. The length promises 25 bytes, so the read waits for
        // them, finds a wrong end byte, and drops all 25, frame12 included. That returns -3 and
        // leaves 30 - 25 = 5 bytes.
        QTest::newRow("bad end hides a frame inside") << withBadEnd(frame25).left(10) + frame12 + hex("0000000000000000")
                                                      << 64 << -3 << QByteArray() << 5;
        // A zero-sized buffer takes nothing: -1, with the whole frame left unread.
        QTest::newRow("no room in the buffer") << newerFrame(0x70, kRequest) << 0 << -1 << QByteArray() << 12;
    }
    // The shared driver runs every row above through ReadComByHeader.
    void framedRead() { runFramedReadCase(&COMDEV::ReadComByHeader); }

    void framedReadFollowUps()
    {
        OpenPort line;
        QVERIFY(line.open());
        unsigned char buffer[64];

        // A frame's start waits until the rest has come.
        const QByteArray frame = newerFrame(0x92, kRequest);
        // One garbage byte, then only half of a frame: the garbage goes, and the partial frame is
        // reported with -5 and kept.
        QVERIFY(line.feed(hex("41") + frame.left(6)));
        QCOMPARE(line.dev.ReadComByHeader(buffer, 64), -5);
        // The rest of the frame arrives with a pad byte, so the next read can complete it.
        QVERIFY(line.feed(frame.mid(6) + hex("00")));
        QCOMPARE(line.dev.ReadComByHeader(buffer, 64), 12);
        QCOMPARE(bytesOf(buffer, 12), frame);
        // The pad byte goes once at least five bytes are unread.
        QCOMPARE(line.dev.ReadComByHeader(buffer, 64), -1);
        // Another frame puts 13 bytes behind the pad. The pad is discarded, the frame is returned,
        // and nothing is left.
        QVERIFY(line.feed(frame));
        QCOMPARE(line.dev.ReadComByHeader(buffer, 64), 12);
        QCOMPARE(line.dev.unreadCount(), 0);
    }

    // A start byte whose length the buffer cannot take is given up at once; a length that
    // fits is waited for and dropped whole when its end byte is wrong. (No newer-family
    // length exceeds the ring: LEN FF makes 258 bytes.)
    void noiseThenFrame_data()
    {
        const QByteArray frame = newerFrame(0x70, kRequest);
        addNoiseThenFrameColumns();
        // The largest length would need 258 bytes, which the 64-byte buffer cannot take. The start
        // byte is dropped at once, so the only result is the following frame.
        QTest::newRow("start byte, largest length") << hex("7fff") << frame << 64 << QList<int>{12};
        // A length needing just one byte more than the buffer is given up the same way, without
        // waiting for its bytes.
        QTest::newRow("one byte over the buffer") << hex("7f3e") << frame << 64 << QList<int>{12};
        // Even with 40 of its bytes already present, an oversized start is dropped without
        // waiting, and nothing of it is reported.
        QTest::newRow("over the buffer, with some of its bytes") << hex("7f80") + QByteArray(40, 'z') << frame
                                                                 << 64 << QList<int>{12};
        // Several start bytes, each with a length too large for the buffer, are all dropped before
        // the real frame is found.
        QTest::newRow("several start bytes") << hex("7fc07f407f") << frame << 64 << QList<int>{12};
        // A 15-byte frame (three parameters) does not fit a 14-byte buffer. It is skipped before
        // its end byte is looked at, so no -3 appears.
        QTest::newRow("over a small buffer") << withBadEnd(newerFrame(0x71, kRequest, "abc")) << frame << 14
                                             << QList<int>{12};
        // The same frame fits a 64-byte buffer, so its bytes are waited for. It is then dropped
        // with -3, and the next read returns the good frame.
        QTest::newRow("fits, wrong end") << withBadEnd(newerFrame(0x71, kRequest, "abc")) << frame << 64
                                         << QList<int>{-3, 12};
        // A 64-byte frame exactly fills the buffer, so it still counts as fitting and is checked
        // for its end byte.
        QTest::newRow("fills the buffer, wrong end") << withBadEnd(newerFrame(0xA1, kRequest, QByteArray(52, 'x')))
                                                     << frame << 64 << QList<int>{-3, 12};
    }
    void noiseThenFrame() { runNoiseThenFrameCase(&COMDEV::ReadComByHeader); }

    // Whether a frame is found must not depend on where it lies in the ring.
    void frameAcrossTheRingEnd_data()
    {
        const QByteArray frame = newerFrame(0x71, kRequest);
        addAcrossTheEndColumns();
        // Two noise lengths, one byte and three bytes. Each start value below is shifted back by
        // the noise size, so the frame itself begins at that start.
        for (const QByteArray& noise : {hex("00"), hex("0000cf")}) {
            const QByteArray n = "noise " + noise.toHex() + ", frame from ";
            // Where the frame's first byte lands: the frame's end only, its length byte,
            // its start byte, then the frame whole after the end.
            for (int start : {3000 - frame.size() + 1, 2995, 2998, 2999, 3000})
                QTest::newRow(n + QByteArray::number(start)) << start - noise.size() << noise << frame << 64;
        }
        // The three noise bytes themselves straddle the end: they begin at 2999, and the frame
        // follows them after the end.
        QTest::newRow("noise across the end") << 2999 << hex("0000cf") << frame << 64;
        // The frame alone, with nothing before it.
        QTest::newRow("no noise") << 2995 << QByteArray() << frame << 64;
    }
    // Each row places noise and frame at the given ring position, then reads through
    // ReadComByHeader.
    void frameAcrossTheRingEnd() { runAcrossTheEndCase(&COMDEV::ReadComByHeader); }

    void comWriteAcceptsOnlyTheRightAnswer_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<int>("result");
        // Com_Write returns 0 only for an answer it accepts, and 1 in every other row below.
        QTest::newRow("ack") << QList<Reply>{Reply::ack()} << 0;
        // An answer delayed by 300 ms still counts, because the wait for it lasts longer.
        QTest::newRow("late ack") << QList<Reply>{Reply::late(300)} << 0;
        // Extra parameter bytes after the expected ones do not stop the answer from matching.
        QTest::newRow("ack with more parameters")
            << QList<Reply>{Reply::raw(newerFrame(0xAB, kAnswer, hex("0003000102")))} << 0;
        QTest::newRow("refused") << QList<Reply>{Reply::refuse(1)} << 1;
        QTest::newRow("wrong echo") << QList<Reply>{Reply::wrongEcho()} << 1;
        QTest::newRow("wrong checksum") << QList<Reply>{Reply::wrongChecksum()} << 1;
        // A well-formed answer to a different command is rejected.
        QTest::newRow("other command") << QList<Reply>{Reply::raw(newerFrame(0xAC, kAnswer, hex("000300")))} << 1;
        // The right command with the request type instead of the answer type is rejected.
        QTest::newRow("request type") << QList<Reply>{Reply::raw(newerFrame(0xAB, kRequest, hex("000300")))} << 1;
        // Changing the byte at index 6 of the acknowledgement is enough to reject it.
        QTest::newRow("other fixed bytes") << QList<Reply>{Reply::raw(QByteArray(kAck).replace(6, 1, hex("03")))} << 1;
        // A frame with a bad end byte ahead of the acknowledgement is skipped, and the
        // acknowledgement behind it is accepted.
        QTest::newRow("bad end skipped, ack taken") << QList<Reply>{Reply::raw(withBadEnd(kAck) + kAck)} << 0;
    }
    void comWriteAcceptsOnlyTheRightAnswer()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(int, result);
        OpenPort line;
        QVERIFY(line.open());
        // The peer answers command 0xAB with the row's replies, in order.
        line.display.answer(0xAB, replies);
        QCOMPARE(Com_Write(&line.dev, kRequestFrame.constData(), kRequestFrame.size()), result);
        // Whatever the reply, Com_Write writes the request exactly once and never tries again
        // itself.
        QCOMPARE(line.display.frames().size(), 1);
        QCOMPARE(line.display.frames().first().bytes, kRequestFrame);
    }

    void exchangeArguments()
    {
        // The port is never opened in this case.
        OpenPort line;
        unsigned char answer[64];
        // Any null device, request or answer buffer makes both calls return -11 before anything
        // else.
        QCOMPARE(COM_SndCmdPkg(nullptr, "x", answer, 1), -11);
        QCOMPARE(COM_SndCmdPkg(&line.dev, nullptr, answer, 1), -11);
        QCOMPARE(COM_SndCmdPkg(&line.dev, "x", nullptr, 1), -11);
        QCOMPARE(Com_Write(nullptr, "x", 1), -11);
        QCOMPARE(Com_Write(&line.dev, nullptr, 1), -11);
        // Nothing written on a closed device: no wait for an answer.
        QCOMPARE(COM_SndCmdPkg(&line.dev, kRequestFrame.constData(), answer, kRequestFrame.size()), 1);
        // Com_Write on the closed device returns 1, like COM_SndCmdPkg.
        QCOMPARE(Com_Write(&line.dev, kRequestFrame.constData(), kRequestFrame.size()), 1);
    }

    void anyFrameAnswersTheExchange()
    {
        OpenPort line;
        QVERIFY(line.open());
        const QByteArray other = newerFrame(0x70, kRequest);
        // Two junk bytes, then a frame for another command.
        line.display.answer(0xAB, Reply::raw(hex("5a5a") + other));
        // The buffer is zeroed so that any byte not copied would show in the comparison.
        unsigned char answer[64] = {};
        // COM_SndCmdPkg takes the first whole frame, whatever its command, and copies it into the
        // answer buffer after the junk is skipped.
        QCOMPARE(COM_SndCmdPkg(&line.dev, kRequestFrame.constData(), answer, kRequestFrame.size()), 0);
        QCOMPARE(bytesOf(answer, other.size()), other);
    }

    void silentDisplayTimesOut()
    {
        OpenPort line;
        QVERIFY(line.open());
        unsigned char answer[64];
        QElapsedTimer timer;
        timer.start();
        // With no reply configured, COM_SndCmdPkg returns 1 only after waiting at least 2 s.
        QCOMPARE(COM_SndCmdPkg(&line.dev, kRequestFrame.constData(), answer, kRequestFrame.size()), 1);
        QVERIFY(timer.elapsed() >= 2000);
        // The request was still written to the line.
        QVERIFY(line.display.waitForFrames(1, 1000));
    }
};


QTEST_GUILESS_MAIN(TestNewerFrame)
#include "tst_newer_frame.moc"
