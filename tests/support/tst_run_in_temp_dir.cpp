// The keeper every test runs under: whatever way the test ends, what it started ends too,
// among it what left the test's process tree for a session of its own, as the programs the
// list opens do, and the test's status comes through.
#include "tests/support/child_process.h"
#include "tests/support/file_content.h"
#include "tests/support/temp_dir.h"

#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

bool gone(const QByteArray& pid)
{
    const pid_t number = pid_t(pid.trimmed().toInt());
    return number > 0 && ::kill(number, 0) != 0 && errno == ESRCH;
}

} // namespace

class TestRunInTempDir : public QObject
{
    Q_OBJECT

    ScopedWorkingDir m_dir;

private slots:
    void everythingEndsWithTheTest_data()
    {
        QTest::addColumn<QString>("end");  // of the test's script
        QTest::addColumn<bool>("killedFromOutside"); // as ctest's timeout ends a test
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("the test ends with 3") << "exit 3" << false << false << 3;
        QTest::newRow("the test is killed") << "kill -KILL $$" << false << true << 0;
        QTest::newRow("the keeper is killed") << "sleep 600" << true << true << 0;
    }
    void everythingEndsWithTheTest()
    {
        QFETCH(QString, end);
        QFETCH(bool, killedFromOutside);
        QFETCH(bool, crashed);
        QFETCH(int, exitCode);
        const QString reports = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(reports));
        // The opened program keeps the test's output, as a started program does.
        const QString script = QStringLiteral(
            "pwd > \"$0/folder\"; echo $$ > \"$0/test\"\n"
            "sed -n 's/^SigIgn:\\t//p' /proc/$$/status > \"$0/ignored\"\n"
            "sh -c 'setsid sleep 600 & echo $! > \"$0/opened\"' \"$0\"\n"
            "echo ready > \"$0/ready\"\n") + end;
        ChildProcess keeper;
        keeper.start(QStringLiteral(RUN_IN_TEMP_DIR_PATH), {QStringLiteral("sh"), QStringLiteral("-c"), script, reports});
        QVERIFY(keeper.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reports + QStringLiteral("/ready")), 10000);
        const QByteArray test = contentOf(reports + QStringLiteral("/test"));
        const QByteArray opened = contentOf(reports + QStringLiteral("/opened"));
        const QString folder = QString::fromLocal8Bit(contentOf(reports + QStringLiteral("/folder")).trimmed());
        QVERIFY(!opened.isEmpty() && folder.startsWith(QLatin1Char('/')));
        // The keeper ignores SIGPIPE for itself alone.
        const QByteArray ignored = contentOf(reports + QStringLiteral("/ignored")).trimmed();
        QVERIFY2(!ignored.isEmpty() && (ignored.toULongLong(nullptr, 16) & (1u << (SIGPIPE - 1))) == 0,
                 ignored.constData());
        if (killedFromOutside)
            ::kill(pid_t(keeper.processId()), SIGKILL);
        QVERIFY(keeper.state() == QProcess::NotRunning || keeper.waitForFinished(30000));
        QCOMPARE(keeper.exitStatus(), crashed ? QProcess::CrashExit : QProcess::NormalExit);
        if (!crashed)
            QCOMPARE(keeper.exitCode(), exitCode);
        // Killed from outside, the keeper's inner half ends the rest after the outer's end.
        QTRY_VERIFY_WITH_TIMEOUT(gone(test) && gone(opened), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 10000);
        if (!killedFromOutside) {
            const QByteArray said = keeper.readAllStandardError();
            // By its number: its name depends on how far it got into starting sleep.
            QVERIFY2(said.contains("ending what the test left running: " + opened.trimmed() + ' '),
                     said.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestRunInTempDir)
#include "tst_run_in_temp_dir.moc"
