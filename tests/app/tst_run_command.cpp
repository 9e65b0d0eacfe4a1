// Runs the start of the run command (scripts/start.sh, after the build) on an X server of
// its own: the simulated display it starts must be found at detection, as a newer-family
// display, and take commands through its pipe while the program runs. The run keeps its
// data in the run folder, with a demo list that a sync sends and that the display's clear
// empties, and leaves the user's own list as it was; a second run in the same folder ends.
#include "tests/app/private_x_server.h"
#include "tests/support/child_process.h"
#include "tests/support/file_content.h"
#include "tests/support/seen_within.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

namespace {

// The user's own list, as a first version of the program might have left it.
const QByteArray kUserList = "APP[0]=Own folder#/usr/share\nAPP[1]=Own program#/usr/bin/env\n";

const QString kTitle = QStringLiteral("Quorvel assistant");

} // namespace

class TestRunCommand : public QObject
{
    Q_OBJECT

    PrivateXServer m_desktop;
    ChildProcess m_run;
    QByteArray m_output;

    QString runDir() const { return QDir::current().filePath(QStringLiteral("run")); }
    QString logFile() const { return runDir() + QStringLiteral("/log/pcv_log.txt"); }
    QString userDataDir() const { return QDir::current().filePath(QStringLiteral("home/.local/share")); }
    QString userList() const { return userDataDir() + QLatin1Char('/') + kTitle + QStringLiteral("/Records.ini"); }
    QString demoList() const { return runDir() + QStringLiteral("/data/") + kTitle + QStringLiteral("/Records.ini"); }

    bool outputHas(const QByteArray& text)
    {
        m_output += m_run.readAll();
        return m_output.contains(text);
    }

    int outputCount(const QByteArray& text)
    {
        m_output += m_run.readAll();
        return m_output.count(text);
    }

    bool logHas(const QByteArray& text) const { return contentOf(logFile()).contains(text); }

    // The user's session as the run command finds it: a home of the test's own, whose data
    // folder is named, as desktops often do.
    QProcessEnvironment runEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "QUORVEL_SERIAL_DIR", "QUORVEL_REAL_PORTS",
                                 "QUORVEL_ATTACH_DISPLAY", "QUORVEL_CONFIG", "QUORVEL_DATA_DIR",
                                 "LC_ALL", "LANGUAGE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("DISPLAY"), m_desktop.display());
        env.insert(QStringLiteral("HOME"), QDir::current().filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), userDataDir());
        env.insert(QStringLiteral("QUORVEL_BUILD_DIR"), QStringLiteral(QUORVEL_BUILD_DIR));
        env.insert(QStringLiteral("QUORVEL_RUN_DIR"), runDir());
        return env;
    }

    bool sendCommand(const QByteArray& line)
    {
        QFile commands(runDir() + QStringLiteral("/display-commands"));
        return commands.open(QIODevice::WriteOnly) && commands.write(line + '\n') == line.size() + 1
               && commands.flush();
    }

    // xdotool on the test's X server; its standard output.
    QByteArray xdotool(const QStringList& arguments) const
    {
        ChildProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_desktop.display());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(10000) ? tool.readAllStandardOutput() : QByteArray();
    }

    // The windows on screen whose name is exactly `name`.
    QList<QByteArray> visibleWindows(const QString& name) const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$')})
            .split('\n');
    }

    // The main window: the one of its name as wide as the window.
    QByteArray mainWindow(int* width) const
    {
        for (const QByteArray& id : visibleWindows(kTitle)) {
            if (id.isEmpty())
                continue;
            const QByteArray shape =
                xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(id)});
            const int at = shape.indexOf("WIDTH=");
            const int found = at < 0 ? 0 : shape.mid(at + 6, shape.indexOf('\n', at) - at - 6).toInt();
            if (found > 100) {
                *width = found;
                return id;
            }
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_desktop.isValid());
        QVERIFY(QDir().mkpath(QFileInfo(userList()).path()));
        QFile list(userList());
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write(kUserList) == kUserList.size());
    }

    void cleanupTestCase()
    {
        // The script, the program and the display share one process group.
        if (m_run.state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_run.processId()), SIGTERM);
            m_run.waitForFinished(10000);
        }
        if (QTest::currentTestFailed() || !m_output.isEmpty())
            qInfo("run command output:\n%s\nlog:\n%s", m_output.constData(), contentOf(logFile()).constData());
    }

    void simulatedDisplayIsFoundAndTakesCommands()
    {
        m_run.setProcessEnvironment(runEnvironment());
        m_run.setProcessChannelMode(QProcess::MergedChannels);
        m_run.start(QStringLiteral("setsid"),
                    {QStringLiteral("bash"), QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/start.sh")});
        QVERIFY(m_run.waitForStarted(10000));
        m_run.closeWriteChannel(); // no terminal: the pipe alone brings commands

        QTRY_VERIFY_WITH_TIMEOUT(logHas("====>SLOT: Ckeck Ty4 Firmware Success."), kStartMs);
        QVERIFY(outputHas("display: firmware status asked: answered"));

        QVERIFY(sendCommand("show"));
        QTRY_VERIFY_WITH_TIMEOUT(outputHas("display: open of \"Quorvel assistant\" acknowledged"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("(Quorvel assistant)"), 10000);
    }

    void secondRunInTheSameFolderEnds()
    {
        ChildProcess second;
        second.setProcessEnvironment(runEnvironment());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral("bash"), {QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/start.sh")});
        QVERIFY(second.waitForStarted(10000));
        second.closeWriteChannel();
        QVERIFY(second.waitForFinished(30000));
        const QByteArray said = second.readAll();
        QVERIFY2(said.contains("The run folder " + QFile::encodeName(runDir()) + " is in use by another run"),
                 said.constData());
        QCOMPARE(second.exitCode(), 1);
        // The first run's pipe still reaches its own display alone.
        QVERIFY(sendCommand("show"));
        QTRY_COMPARE_WITH_TIMEOUT(outputCount("open of \"Quorvel assistant\" acknowledged"), 2, 10000);
    }

    void demoListSyncsWithItsProgressDialog()
    {
        const QByteArray demo = contentOf(demoList());
        QVERIFY2(demo.startsWith("APP[0]=Log folder#" + QFile::encodeName(runDir()) + "/log\n"), demo.constData());
        QVERIFY2(demo.contains("\nAPP[1]=Pixel tool#/usr/lib/qt5/bin/pixeltool\n"), demo.constData());

        int width = 0;
        QByteArray window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindow(&width)).isEmpty(), 10000);
        // The title bar's sync button: third from the right, 50 pixels wide, 3 apart.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                 QString::number(width - 131), QStringLiteral("18"), QStringLiteral("click"), QStringLiteral("1")});

        // The dialog closes itself a second after the last packet: seen once is enough.
        QVERIFY2(seenWithin(30000, [this] { return !visibleWindows(QStringLiteral("Upload")).first().isEmpty(); }),
                 "the progress dialog never showed");
        QTRY_VERIFY_WITH_TIMEOUT(outputHas("display: list transfer done"), 30000);
        QVERIFY(outputHas("display: list transfer of 2 entries begins"));
        QVERIFY(outputHas("display:   entry \"Log folder\""));
        QVERIFY(outputHas("display:   entry \"Pixel tool\""));
        QVERIFY(logHas("SET UPLOAD MAX:("));
    }

    void demoEntryOpensOnRequest()
    {
        QVERIFY(sendCommand("open Pixel tool"));
        QTRY_VERIFY_WITH_TIMEOUT(logHas("Android try to open: (Pixel tool) success ."), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(outputHas("display: open of \"Pixel tool\" acknowledged"), 10000);
    }

    void clearEmptiesTheDemoListAlone()
    {
        QVERIFY(sendCommand("clear"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(demoList()) && contentOf(demoList()).isEmpty(), 10000);
        QCOMPARE(contentOf(userList()), kUserList);
        QCOMPARE(QDir(QFileInfo(userList()).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Records.ini")});
        QCOMPARE(QDir(userDataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{kTitle});
    }
};

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_run_command.moc"
