// Compatible-family framed read, writes and the hexadecimal text form.

#include "link/display_protocol.h"
#include "tests/link/open_port.h"

#include <QtTest>

using namespace peer;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
QByteArray bytesOf(const unsigned char* b, int n) { return QByteArray(reinterpret_cast<const char*>(b), n); }

// A 32-byte frame from the display: LEN 1A, a 20-byte payload.
QByteArray frame32() { return compatibleFrame(hexText("hello")); }

} // namespace

class TestCompatibleFrame : public QObject
{
    Q_OBJECT

private slots:
    // Each case: the ring holds these bytes; one read with a buffer of this size.
    void framedRead_data()
    {
        // frame32 is a 20-byte payload (5 characters at 4 hex digits each) plus 12 bytes of
        // framing, 32 in all.
        const QByteArray f = frame32();
        // A 244-byte payload plus 12 bytes of framing gives 256, exactly the read buffer.
        const QByteArray big = compatibleFrame(QByteArray(244, 'a'));
        addFramedReadColumns();
        // Eleven bytes alone give -100 and stay unread. After two garbage bytes the same eleven
        // give -4; the garbage is dropped and 11 bytes remain.
        QTest::newRow("11 bytes") << f.left(11) << 256 << -100 << QByteArray() << 11;
        QTest::newRow("garbage, then a frame's start") << hex("0001") + f.left(11) << 256 << -4 << QByteArray() << 11;
        QTest::newRow("31 of 32") << f.left(31) << 256 << -4 << QByteArray() << 31;
        QTest::newRow("complete") << f << 256 << 32 << f << 0;
        QTest::newRow("garbage only") << QByteArray(12, 'z') << 256 << -3 << QByteArray() << 0;
        // The garbage is consumed, but a final byte that could begin a frame is kept.
        QTest::newRow("a last AA stays") << QByteArray(12, 'z') + hex("aa") << 256 << -3 << QByteArray() << 1;
        QTest::newRow("ends 55 AB") << withBadEnd(f) << 256 << -5 << QByteArray() << 0;
        // The read does not check the checksum, so the frame is returned as it stands.
        QTest::newRow("wrong checksum kept") << withBadChecksum(f) << 256 << 32 << withBadChecksum(f) << 0;
        QTest::newRow("244-byte payload") << big << 256 << 256 << big << 0;
        QTest::newRow("frames over the buffer skipped") << f + f << 31 << -3 << QByteArray() << 1; // a last AA stays
        // With no room the read gives -1 and consumes nothing.
        QTest::newRow("no room in the buffer") << frame32() << 0 << -1 << QByteArray() << 32;
    }
    void framedRead() { runFramedReadCase(&COMDEV::ReadRa2Ra3ComByHeader); }

    // A start pair whose length the buffer cannot take is given up at once; a length that
    // fits is waited for and dropped whole when its end bytes are wrong.
    void noiseThenFrame_data()
    {
        const QByteArray frame = frame32();
        addNoiseThenFrameColumns();
        QTest::newRow("one byte over the buffer") << hex("aa55fb00") << frame << 256 << QList<int>{32};
        QTest::newRow("over the buffer, with some of its bytes") << hex("aa550001") + QByteArray(40, 'z')
                                                                 << frame << 256 << QList<int>{32};
        QTest::newRow("fills the ring") << hex("aa55b20b") << frame << 256 << QList<int>{32};
        QTest::newRow("one byte over the ring") << hex("aa55b30b") << frame << 256 << QList<int>{32};
        QTest::newRow("largest length") << hex("aa55ffff") << frame << 256 << QList<int>{32};
        QTest::newRow("several start pairs") << hex("aa55ffffaa55aa55c001") << frame << 256 << QList<int>{32};
        // A 28-byte payload makes a 40-byte frame, which a 32-byte buffer cannot take, so it is
        // skipped and the following frame is read at once.
        QTest::newRow("over a small buffer") << compatibleFrame(QByteArray(28, 'a')) << frame << 32
                                             << QList<int>{32};
        // Here the noise is itself a fitting frame: the first read waits for it and drops it (-5),
        // and the second read returns the real frame.
        QTest::newRow("fits, wrong end") << withBadEnd(compatibleFrame("0041")) << frame << 256
                                         << QList<int>{-5, 32};
        QTest::newRow("fills the buffer, wrong end") << withBadEnd(compatibleFrame(QByteArray(244, 'a'))) << frame
                                                     << 256 << QList<int>{-5, 32};
    }
    void noiseThenFrame() { runNoiseThenFrameCase(&COMDEV::ReadRa2Ra3ComByHeader); }

    // Whether a frame is found must not depend on where it lies in the ring.
    void frameAcrossTheRingEnd_data()
    {
        const QByteArray frame = frame32();
        addAcrossTheEndColumns();
        // Each noise is paired with four landing points for the frame's first byte, so wrapping
        // cuts the frame at different places.
        for (const QByteArray& noise : {hex("00"), hex("55aa01")}) {
            const QByteArray n = "noise " + noise.toHex() + ", frame from ";
            // Where the frame's first byte lands: the end bytes only, the length, the start
            // pair cut in two, then the frame whole after the end.
            for (int start : {3000 - frame.size() + 1, 2997, 2999, 3000})
                QTest::newRow(n + QByteArray::number(start)) << start - noise.size() << noise << frame << 256;
        }
        QTest::newRow("noise across the end") << 2999 << hex("55aa01") << frame << 256;
        QTest::newRow("no noise") << 2990 << QByteArray() << frame << 256;
    }
    void frameAcrossTheRingEnd() { runAcrossTheEndCase(&COMDEV::ReadRa2Ra3ComByHeader); }

    void framedReadFollowUps()
    {
        OpenPort line;
        QVERIFY(line.open());
        unsigned char buffer[256];

        // The frame is taken once all 32 bytes are in.
        const QByteArray f = frame32();
        QVERIFY(line.feed(hex("0001") + f.left(11)));
        // The two garbage bytes are dropped and the 11 frame bytes are kept for the next read.
        QCOMPARE(line.dev.ReadRa2Ra3ComByHeader(buffer, 256), -4);
        QVERIFY(line.feed(f.mid(11)));
        QCOMPARE(line.dev.ReadRa2Ra3ComByHeader(buffer, 256), 32);
        QCOMPARE(bytesOf(buffer, 32), f);

        // A start pair cut between two arrivals still starts its frame.
        QVERIFY(line.feed(QByteArray(11, 'z') + f.left(1)));
        // The z bytes are dropped and the lone first frame byte is kept as a possible start.
        QCOMPARE(line.dev.ReadRa2Ra3ComByHeader(buffer, 256), -3);
        QVERIFY(line.feed(f.mid(1)));
        QCOMPARE(line.dev.ReadRa2Ra3ComByHeader(buffer, 256), 32);
        QCOMPARE(bytesOf(buffer, 32), f);
    }

    void writes()
    {
        OpenPort line;
        // A null device or null data gives -11 from both write calls.
        QCOMPARE(Ra2Ra3COM_SndCmdPkg(nullptr, "x", 1), -11);
        QCOMPARE(Ra2Ra3COM_SndCmdPkg(&line.dev, nullptr, 1), -11);
        QCOMPARE(Ra2Ra3Com_Write(nullptr, "x", 1), -11);
        QCOMPARE(Ra2Ra3Com_Write(&line.dev, nullptr, 1), -11);
        // Writing on a device that is not open returns 1, not -11.
        QCOMPARE(Ra2Ra3Com_Write(&line.dev, "x", 1), 1); // closed
        QVERIFY(line.open());
        // On an open device, a length of 0 or below also returns 1.
        QCOMPARE(Ra2Ra3Com_Write(&line.dev, "x", 0), 1);
        QCOMPARE(Ra2Ra3Com_Write(&line.dev, "x", -3), 1);
        // 6 characters at 4 digits each make a 24-byte payload, so with 12 bytes of framing f is
        // 36 bytes.
        const QByteArray f = compatibleFrame(hexText("#clear"), pcHeader());
        QCOMPARE(Ra2Ra3COM_SndCmdPkg(&line.dev, f.constData(), f.size()), 0);
        QCOMPARE(Ra2Ra3Com_Write(&line.dev, f.constData(), 1), 0);
        // 37 bytes are the full 36-byte frame plus the single byte written after it.
        QVERIFY(line.display.waitForBytes(37, 3000));
        QCOMPARE(line.display.received(), f + f.left(1));
    }

    void decodeText_data()
    {
        QTest::addColumn<QByteArray>("digits");
        QTest::addColumn<QString>("escapes");
        QTest::addColumn<QString>("text");
        QTest::newRow("Hi") << QByteArray("00480069") << "\\u0048\\u0069" << "Hi";
        // Seven digits hold one full group of four; the three left over give nothing.
        QTest::newRow("rest of 3 ignored") << QByteArray("0048006") << "\\u0048" << "H";
        QTest::newRow("empty") << QByteArray() << "" << "";
        QTest::newRow("upper case digits") << QByteArray("004A") << "\\u0041" << "A";
        QTest::newRow("above f") << QByteArray("00g8") << "\\u0008" << "\u0008";
        // Each UTF-16 unit becomes its own escape, and UnescapeUnicode joins the pair back into
        // one code point.
        QTest::newRow("surrogate pair") << QByteArray("d83dde00") << "\\ud83d\\ude00"
                                        << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("chinese") << hexText(QString::fromUtf8("\xE5\x8A\xA9\xE6\x89\x8B"))
                                 << "\\u52a9\\u624b" << QString::fromUtf8("\xE5\x8A\xA9\xE6\x89\x8B");
    }
    void decodeText()
    {
        QFETCH(QByteArray, digits);
        QFETCH(QString, escapes);
        QFETCH(QString, text);
        const QString got = HexTextToUnicodeEscapes(reinterpret_cast<const unsigned char*>(digits.constData()),
                                                    digits.size());
        QCOMPARE(got, escapes);
        QCOMPARE(UnescapeUnicode(got), text);
    }

    void longestPayloadDecodes()
    {
        // 61 characters at 4 digits each give 244 digits, the largest payload a 256-byte read can
        // return.
        const QString name(61, QChar(0x4e2d));
        const QByteArray digits = peer::hexText(name);
        QCOMPARE(digits.size(), 244);
        QCOMPARE(UnescapeUnicode(HexTextToUnicodeEscapes(
                     reinterpret_cast<const unsigned char*>(digits.constData()), digits.size())),
                 name);
        // A null pointer gives an empty string whatever the length.
        QCOMPARE(HexTextToUnicodeEscapes(nullptr, 8), QString());
    }

    void unescape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain around") << "a\\u0062c" << "abc";
        // An escape with fewer than four digits is left as literal text.
        QTest::newRow("three digits at the end") << "x\\u123" << "x\\u123";
        QTest::newRow("capital U") << "\\U0041" << "\\U0041";
        QTest::newRow("upper-case digits") << "\\u00E9" << QString(QChar(0xe9));
        // An invalid group still consumes its four characters and yields U+0000, followed by the
        // rest of the text.
        QTest::newRow("invalid group") << "\\u00zzq" << QString(QChar(0)) + "q";
        QTest::newRow("signed group") << "\\u+041" << QString(QChar(0));
        QTest::newRow("lone backslash") << "\\" << "\\";
    }
    void unescape()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(UnescapeUnicode(text), result);
    }
};

QTEST_GUILESS_MAIN(TestCompatibleFrame)
#include "tst_compatible_frame.moc"
