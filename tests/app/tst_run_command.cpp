// Runs the start of the run command (scripts/start.sh, after the build) on an X server of
// its own: the simulated display it starts must be found at detection, as a newer-family
// display, and take commands through its pipe while the program runs.
#include "tests/app/private_x_server.h"
#include "tests/support/file_content.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <signal.h>

class TestRunCommand : public QObject
{
    Q_OBJECT

    PrivateXServer m_desktop;
    QProcess m_run;
    QByteArray m_output;

    QString runDir() const { return QDir::current().filePath(QStringLiteral("run")); }

    bool outputHas(const QByteArray& text)
    {
        m_output += m_run.readAll();
        return m_output.contains(text);
    }

private slots:
    void initTestCase() { QVERIFY(m_desktop.isValid()); }

    void cleanupTestCase()
    {
        // The script, the program and the display share one process group.
        if (m_run.state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_run.processId()), SIGTERM);
            m_run.waitForFinished(10000);
        }
        if (QTest::currentTestFailed() || !m_output.isEmpty())
            qInfo("run command output:\n%s\nlog:\n%s", m_output.constData(),
                  contentOf(runDir() + QStringLiteral("/log/pcv_log.txt")).constData());
    }

    void simulatedDisplayIsFoundAndTakesCommands()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "QUORVEL_SERIAL_DIR", "QUORVEL_REAL_PORTS",
                                 "QUORVEL_ATTACH_DISPLAY", "QUORVEL_CONFIG", "LC_ALL", "LANGUAGE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("DISPLAY"), m_desktop.display());
        env.insert(QStringLiteral("XDG_DATA_HOME"), QDir::current().filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QUORVEL_BUILD_DIR"), QStringLiteral(QUORVEL_BUILD_DIR));
        env.insert(QStringLiteral("QUORVEL_RUN_DIR"), runDir());
        m_run.setProcessEnvironment(env);
        m_run.setProcessChannelMode(QProcess::MergedChannels);
        m_run.start(QStringLiteral("setsid"),
                    {QStringLiteral("bash"), QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/start.sh")});
        QVERIFY(m_run.waitForStarted(10000));
        m_run.closeWriteChannel(); // no terminal: the pipe alone brings commands

        const QString log = runDir() + QStringLiteral("/log/pcv_log.txt");
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).contains("====>SLOT: Ckeck Ty4 Firmware Success."), kStartMs);
        QVERIFY(outputHas("display: firmware status asked: answered"));

        QFile commands(runDir() + QStringLiteral("/display-commands"));
        QVERIFY(commands.open(QIODevice::WriteOnly));
        QVERIFY(commands.write("show\n") == 5 && commands.flush());
        QTRY_VERIFY_WITH_TIMEOUT(outputHas("display: open of \"Quorvel assistant\" acknowledged"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).contains("(Quorvel assistant)"), 10000);
    }
};

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_run_command.moc"
