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

    QString logPath() const { return m_dir.filePath("log/pcv_log.txt"); }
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
        QDir::setCurrent(m_dir.path());
    }

    void noFolderWritesNothing()
    {
        WriteLog("early", 6, "dropped %d", 1);
        QVERIFY(!QFile::exists(logPath()));
        QVERIFY(!QDir(m_dir.path()).exists("log"));
    }

    void folderCreatedLaterStartsTruncatedFile()
    {
        QVERIFY(QDir(m_dir.path()).mkdir("log"));
        {
            QFile stale(logPath());
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("left over from an earlier run\n");
        }
        WriteLog("ReadConfig", 6, "  comNo(%d), baudRate(%d)", 1, 115200);
        const QStringList got = lines();
        QCOMPARE(got.size(), 1);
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
        QTest::newRow("level 3 at threshold 7") << 7 << 3 << false << true;
        QTest::newRow("level 8 at threshold 7") << 7 << 8 << false << false;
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
        g_logLevel = 7;
        QCOMPARE(lines().size(), before + (written ? 1 : 0));
    }

    void millisecondsFieldIsSevenColumnsWide_data()
    {
        QTest::addColumn<int>("dayMs");
        QTest::addColumn<QString>("field");
        QTest::newRow("quarter second") << 250 << "    250]";
        QTest::newRow("last seven-digit value") << 9999999 << "9999999]";
        QTest::newRow("grows to eight digits") << 10000000 << "10000000]";
    }

    void millisecondsFieldIsSevenColumnsWide()
    {
        QFETCH(int, dayMs);
        QFETCH(QString, field);
        static int s_value;
        s_value = dayMs;
        SetDayMillisecondsSource([] { return s_value; });
        WriteLog("clock", 6, "x");
        SetDayMillisecondsSource(nullptr);
        const QString last = lines().last();
        const QRegularExpression expected(R"(^\[\S+ \d\d:\d\d:\d\d )" +
                                          QRegularExpression::escape(field) + R"(\[clock\(\)\]x$)");
        QVERIFY2(expected.match(last).hasMatch(), qPrintable(last));
    }

    void messageEndingInNewlineLeavesEmptyLine()
    {
        WriteLog("nl", 6, "with newline\n");
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().endsWith("[nl()]with newline\n\n"));
    }

    void linesFromManyThreadsNeverMix()
    {
        const int before = lines().size();
        constexpr int kThreads = 4;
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
        int seen[kThreads] = {};
        for (const QString& line : got) {
            const auto m = whole.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), seen[t]++); // each thread's lines stay in order
        }
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
