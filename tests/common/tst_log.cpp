/*
 * Exercises WriteLog through the file it leaves at log/pcv_log.txt, under a temporary folder that
 * is made the working directory. The cases depend on one another. The first logs before the folder
 * exists; the second creates the folder and finds the file started afresh; later cases count lines
 * relative to what is already in the file, reading it back through lines(). g_logLevel and the
 * day-milliseconds source are changed for single cases and put back before the next one. The last
 * cases check that concurrent writers keep whole lines, and that another writer emptying the file
 * leaves no run of zero bytes.
 */
#include "common/clock.h"
#include "common/log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

// The log fixes its folder and opens its file once per process, so the cases below run in
// order in one working directory and each reads what the earlier ones left.
class TestLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The path is relative to the temporary folder, which initTestCase also makes the working
    // directory, so it names the file the log writes.
    QString logPath() const { return m_dir.filePath("log/pcv_log.txt"); }
    // Gives an empty list when the file cannot be opened, so a count taken before the file exists
    // is 0. SkipEmptyParts drops blank lines, so the empty line left by
    // messageEndingInNewlineLeavesEmptyLine does not shift later counts.
    QStringList lines() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // This must happen before the first WriteLog, because the log fixes its folder once per
        // process.
        QDir::setCurrent(m_dir.path());
    }

    void noFolderWritesNothing()
    {
        // The log folder does not exist yet, so the line must be dropped without the folder being
        // created.
        WriteLog("early", 6, "dropped %d", 1);
        QVERIFY(!QFile::exists(logPath()));
        QVERIFY(!QDir(m_dir.path()).exists("log"));
    }

    void folderCreatedLaterStartsTruncatedFile()
    {
        QVERIFY(QDir(m_dir.path()).mkdir("log"));
        {
            // Stale content is planted before the first write so the next check can prove the file
            // was opened with truncation.
            QFile stale(logPath());
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("left over from an earlier run\n");
        }
        WriteLog("ReadConfig", 6, "  comNo(%d), baudRate(%d)", 1, 115200);
        const QStringList got = lines();
        // A single line means the stale line is gone and only the new one is there.
        QCOMPARE(got.size(), 1);
        // The date and time are followed by a milliseconds field of at least seven digit-or-space
        // columns, then the tag with "()" appended, then the message.
        const QRegularExpression prefix(
            R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} [ \d]{7,}\]\[ReadConfig\(\)\]  comNo\(1\), baudRate\(115200\)$)");
        QVERIFY2(prefix.match(got.first()).hasMatch(), qPrintable(got.first()));
    }

    void thresholdAndNullTag_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("nullTag");
        QTest::addColumn<bool>("written");
        QTest::newRow("level 7 at threshold 7") << 7 << 7 << false << true;
        // A line is written when its level is at or below the threshold; 3 <= 7 is written and 8 >
        // 7 is not.
        QTest::newRow("level 3 at threshold 7") << 7 << 3 << false << true;
        QTest::newRow("level 8 at threshold 7") << 7 << 8 << false << false;
        // With threshold 0, even a level-0 line is not written.
        QTest::newRow("threshold 0 switches off") << 0 << 0 << false << false;
        QTest::newRow("null tag") << 7 << 6 << true << false;
    }

    void thresholdAndNullTag()
    {
        QFETCH(int, threshold);
        QFETCH(int, level);
        QFETCH(bool, nullTag);
        QFETCH(bool, written);
        const int before = lines().size();
        g_logLevel = threshold;
        WriteLog(nullTag ? nullptr : "tag", level, "message");
        // The threshold is restored before the comparison, so a failing case cannot leave later
        // cases logging at a different level.
        g_logLevel = 7;
        QCOMPARE(lines().size(), before + (written ? 1 : 0));
    }

    // The time and the milliseconds of the day come from one reading of the clock, and
    // the milliseconds are right-aligned in seven columns.
    void timeFieldsFromOneReading_data()
    {
        QTest::addColumn<int>("dayMs");
        QTest::addColumn<QString>("field");
        // 250 is padded to seven columns as five spaces and three digits.
        QTest::newRow("quarter second") << 250 << "00:00:00     250]";
        // 9999999 ms is 9999 s (2 h 46 min 39 s) plus 999 ms.
        QTest::newRow("last seven-digit value") << 9999999 << "02:46:39 9999999]";
        // Past seven digits the field widens rather than being cut.
        QTest::newRow("grows to eight digits") << 10000000 << "02:46:40 10000000]";
        QTest::newRow("last of the day") << 86399999 << "23:59:59 86399999]";
    }

    void timeFieldsFromOneReading()
    {
        QFETCH(int, dayMs);
        QFETCH(QString, field);
        // The source lambda captures nothing, so the row's value reaches it through this static.
        static int s_value;
        s_value = dayMs;
        SetDayMillisecondsSource([] { return s_value; });
        WriteLog("clock", 6, "x");
        // The wall clock is put back here because the next case relies on it.
        SetDayMillisecondsSource(nullptr);
        const QString last = lines().last();
        // Only the date is left free; the time, the milliseconds field, the tag and the message
        // must match exactly.
        const QRegularExpression expected(R"(^\[\d{4}-\d\d-\d\d )" + QRegularExpression::escape(field) +
                                          R"(\[clock\(\)\]x$)");
        QVERIFY2(expected.match(last).hasMatch(), qPrintable(last));
    }

    // On the wall clock itself, lines written across a second's turn: every line's time
    // agrees with its milliseconds.
    void timeFieldsAgreeAcrossASecondsTurn()
    {
        const int before = lines().size();
        // Waits until the second is at least 970 ms along, so the 60 ms of writes below is certain
        // to cross into the next second.
        while (GetDayMilliseconds() % 1000 < 970)
            QTest::qSleep(5);
        const int start = GetDayMilliseconds();
        while (GetElapsedMilliseconds(start) < 60)
            WriteLog("turn", 6, "x");
        // " +" allows the padding before the milliseconds.
        const QRegularExpression prefix(R"(^\[\S+ (\d\d):(\d\d):(\d\d) +(\d+)\]\[turn\(\)\]x$)");
        int disagreeing = 0;
        QString example;
        const QStringList got = lines().mid(before);
        for (const QString& line : got) {
            const auto m = prefix.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            // Example: 02:46:39 gives (2*60+46)*60+39 = 9999 seconds, which must equal
            // 9999999/1000 = 9999.
            const int seconds = (m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt();
            if (seconds != m.captured(4).toInt() / 1000) {
                ++disagreeing;
                example = line;
            }
        }
        QVERIFY2(disagreeing == 0, qPrintable(QString("%1 of %2 lines, e.g. %3").arg(disagreeing).arg(got.size()).arg(example)));
    }

    void messageEndingInNewlineLeavesEmptyLine()
    {
        // The message's own line feed plus the one the log adds leave an empty line after it.
        WriteLog("nl", 6, "with newline\n");
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().endsWith("[nl()]with newline\n\n"));
    }

    void linesFromManyThreadsNeverMix()
    {
        const int before = lines().size();
        constexpr int kThreads = 4;
        // 4 threads of 400 lines each give 1600 lines.
        constexpr int kLines = 400;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    WriteLog("worker", 6, "thread %d line %04d %s", t, i,
                             "payload-payload-payload-payload-payload-payload-payload");
            });
        }
        for (auto& th : threads)
            th.join();

        const QStringList got = lines().mid(before);
        QCOMPARE(got.size(), kThreads * kLines);
        const QRegularExpression whole(
            R"(^\[[^\]]+\]\[worker\(\)\]thread (\d) line (\d{4}) (payload-){6}payload$)");
        // Counts lines per thread. Threads may interleave freely, but each thread's numbers must
        // run 0, 1, 2 and so on.
        int seen[kThreads] = {};
        for (const QString& line : got) {
            const auto m = whole.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), seen[t]++); // each thread's lines stay in order
        }
    }

    // A second start in the same folder empties the file while this process still writes
    // to it: this process's next line follows the other's, with no hole before it.
    void secondStartEmptyingTheFileLeavesNoHole()
    {
        WriteLog("first", 6, "before the second start");
        {
            // Stands in for a second start that opens the same file with truncation and writes its
            // own line.
            QFile second(logPath());
            QVERIFY(second.open(QIODevice::WriteOnly | QIODevice::Truncate));
            second.write("[second()]started\n");
        }
        WriteLog("first", 6, "after the second start");

        QFile f(logPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // If the log kept writing at its old offset in the now shorter file, the gap before its
        // line would read back as zero bytes.
        QCOMPARE(bytes.count('\0'), 0);
        const QStringList got = lines();
        // The "before" line went with the truncation, so only the second start's line and the new
        // line remain.
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0), QString("[second()]started"));
        QVERIFY2(got.at(1).endsWith("[first()]after the second start"), qPrintable(got.at(1)));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
