/*
 * Tests the shared services: the day clock and its replaceable millisecond source, elapsed time,
 * reading the config file, capped hex dumps, appending bytes to a CharList, and starting a work
 * thread. Elapsed-time rows install fakeClock through SetDayMillisecondsSource, and cleanup puts
 * the source back to nullptr after every test function, so later tests read the wall clock again.
 * Config rows each run inside a ScopedWorkingDir, where writeConfig puts the file under a relative
 * path.
 */
#include "common/char_list.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/hex_format.h"
#include "common/work_thread.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <cstring>

namespace {

// Each elapsed-time row sets this value before installing fakeClock, which returns it as the time
// of day.
int s_fakeNow = 0;
int fakeClock() { return s_fakeNow; }

// Atomic because the work thread writes it while the test thread polls it.
std::atomic<int> s_ranWith{0};
unsigned recordArgument(void* argument)
{
    s_ranWith.store(*static_cast<int*>(argument));
    return 0;
}

// QVERIFY in a void helper returns only from the helper, so a failed write lets the calling test
// go on.
void writeConfig(const QByteArray& body)
{
    QVERIFY(QDir().mkpath("Settings/Config"));
    QFile f("Settings/Config/config.dat");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(body);
}

} // namespace

class TestCommonServices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SetDayMillisecondsSource(nullptr); }

    void dayMillisecondsFollowsTheWallClock()
    {
        const QTime before = QTime::currentTime();
        const int ms = GetDayMilliseconds();
        QVERIFY(ms >= 0 && ms < 86400000);
        // Near midnight the reading can wrap to near zero after the earlier wall time, so the
        // hour-23 case is let through.
        QVERIFY(qAbs(ms - before.msecsSinceStartOfDay()) < 1000 || before.hour() == 23);
    }

    void elapsedMilliseconds_data()
    {
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("elapsed");
        // A negative start gives 0, and a start after now still gives the plain distance, 5000 −
        // 3000 = 2000.
        QTest::newRow("negative start") << 5000 << -5 << 0;
        QTest::newRow("plain") << 5000 << 3000 << 2000;
        // Across midnight the result is not wrapped: 86399990 − 10 = 86399980.
        QTest::newRow("across midnight is the large difference") << 10 << 86399990 << 86399980;
        QTest::newRow("start in the future") << 3000 << 5000 << 2000;
    }

    void elapsedMilliseconds()
    {
        QFETCH(int, now);
        QFETCH(int, start);
        QFETCH(int, elapsed);
        s_fakeNow = now;
        SetDayMillisecondsSource(fakeClock);
        QCOMPARE(GetElapsedMilliseconds(start), elapsed);
    }

    void readConfig_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("url");
        // Without the file the defaults hold: port 1, 115200 baud, empty URL.
        QTest::newRow("absent") << false << QByteArray() << 1 << 115200 << "";
        QTest::newRow("both keys") << true << QByteArray("[COMMON]\ncomno=7\nbaud=9600\n") << 7 << 9600 << "";
        QTest::newRow("keys missing") << true << QByteArray("[OTHER]\nx=1\n") << 1 << 115200 << "";
        // A non-numeric port reads as 0, not as the default 1.
        QTest::newRow("not a number") << true << QByteArray("[COMMON]\ncomno=abc\nbaud=115200\n") << 0 << 115200 << "";
        QTest::newRow("download page")
            << true << QByteArray("[COMMON]\ncomno=2\nmontage_url=https://example.org/get?a=1,2&b=3\n")
            << 2 << 115200 << "https://example.org/get?a=1,2&b=3";
        // Quotes and the blanks inside them are stripped from the URL.
        QTest::newRow("download page quoted")
            << true << QByteArray("[COMMON]\nmontage_url=\" https://example.org/dl \"\n") << 1 << 115200
            << "https://example.org/dl";
    }

    void readConfig()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, body);
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(QString, url);
        ScopedWorkingDir dir;
        if (present)
            writeConfig(body);
        // Sentinels prove that every expected value, even a default, was written by ReadConfig.
        comNo = -42;
        baudRate = -42;
        montageDownloadUrl = QStringLiteral("left over");
        ReadConfig();
        QCOMPARE(comNo, port);
        QCOMPARE(baudRate, baud);
        QCOMPARE(montageDownloadUrl, url);
    }

    void formatHex()
    {
        QCOMPARE(FormatHex(nullptr, 4), nullptr);
        const unsigned char bytes[] = {0x7F, 0x09, 0xCF};
        QCOMPARE(FormatHex(bytes, 0), nullptr);
        QCOMPARE(QByteArray(FormatHex(bytes, 3)), QByteArray("7F 09 CF "));

        // Only the first 2000 bytes are dumped, three characters each, so 2500 bytes give 6000
        // characters.
        QByteArray big(2500, '\xAB');
        const QByteArray text(FormatHex(big.constData(), big.size()));
        QCOMPARE(text.size(), 2000 * 3);
        QVERIFY(text.startsWith("AB AB "));
    }

    void formatHexWide()
    {
        const unsigned char byte = 0x7F;
        QCOMPARE(QByteArray(FormatHexWide(&byte, 1, true)), QByteArray("007F "));
        QCOMPARE(QByteArray(FormatHexWide(&byte, 1, false)), QByteArray("7F "));
        QCOMPARE(FormatHexWide(&byte, 0, true), nullptr);
        QCOMPARE(FormatHexWide(&byte, -1, true), nullptr);
        QCOMPARE(FormatHexWide(nullptr, 3, true), nullptr);
        // A full 2000-byte wide dump (10000 characters) still fits its area.
        QByteArray big(2001, '\x01');
        QCOMPARE(qstrlen(FormatHexWide(reinterpret_cast<const unsigned char*>(big.constData()), big.size(), true)),
                 10000u);
    }

    void byteArrayToCharListAppends()
    {
        CharList list;
        ByteArrayToCharList(QByteArray(), list);
        QVERIFY(list.isEmpty());
        ByteArrayToCharList(QByteArray("ab"), list);
        // The explicit length keeps the embedded zero byte.
        ByteArrayToCharList(QByteArray("\x00\xff", 2), list);
        QCOMPARE(list, (CharList{'a', 'b', '\0', '\xff'}));
    }

    void createWorkThread()
    {
        int argument = 1234;
        unsigned id = 0;
        // A null id or null function fails with −1 and leaves id unchanged.
        QCOMPARE(CreateWorkThread(nullptr, recordArgument, &argument), -1);
        QCOMPARE(CreateWorkThread(&id, nullptr, &argument), -1);
        QCOMPARE(id, 0u);

        QCOMPARE(CreateWorkThread(&id, recordArgument, &argument), 0);
        QVERIFY(id != 0);
        // Polls until the thread has stored the argument.
        QTRY_COMPARE(s_ranWith.load(), 1234);
    }
};

QTEST_GUILESS_MAIN(TestCommonServices)
#include "tst_common_services.moc"
