// What the list opens, as the real program opens it at the display's request: a program of
// the test and a folder, whose opener is the same program of the test named xdg-open. The
// program runs as a user's shell starts it from a terminal: signals at their defaults, the
// terminal its input and its controlling terminal. Each opened program reports what it got,
// and has to get what a desktop launcher gives, and to outlive the program when a Ctrl-C
// typed there, or the terminal closed, ends it. An opener of a few lines that ends at once
// has its verdict read also when the program is started with SIGCHLD ignored.
#include "tests/app/private_x_server.h"
#include "tests/support/child_process.h"
#include "tests/support/display_peer.h"
#include "tests/support/file_content.h"
#include "tests/support/launch_report.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

const QString kProgramEntry = QStringLiteral("Probe program");
const QString kFolderEntry = QStringLiteral("Probe folder");

// A terminal the program is started from, with its usual line discipline: a Ctrl-C typed
// there interrupts the terminal's foreground process group.
struct Terminal {
    int master = -1;
    int slave = -1;
    QString slavePath;

    Terminal()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        // The program gets the terminal as its input alone, so that closing the master here
        // hangs it up.
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        slavePath = QString::fromLocal8Bit(name);
    }
    ~Terminal() { close(); }
    void close()
    {
        for (int* fd : {&master, &slave}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    bool type(const QByteArray& keys) const
    {
        return ::write(master, keys.constData(), keys.size()) == keys.size();
    }
};

// What the program is started at: a display on the far end of its one port (COM1 of
// `ports`) that acknowledges every command, and the terminal it is started from.
struct Desk {
    PortMapDir* ports;
    PtyPair cable;
    DisplayPeer display{cable.masterFd()};
    Terminal terminal;
    bool plugged = false;

    explicit Desk(PortMapDir* map) : ports(map)
    {
        plugged = cable.isValid() && ports->addPort(1, cable.slavePath());
        display.answer({0x93, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0x91}, Reply::ack());
    }
    ~Desk()
    {
        if (plugged)
            ports->removePort(1);
    }
    bool isValid() const { return plugged && !terminal.slavePath.isEmpty(); }
};

QByteArrayList sorted(const QProcessEnvironment& env)
{
    QByteArrayList entries;
    for (const QString& entry : env.toStringList())
        entries << QFile::encodeName(entry);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Running, and not as a zombie.
bool isRunning(qint64 pid)
{
    const QByteArray stat = contentOf(QStringLiteral("/proc/%1/stat").arg(pid));
    const int end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat.at(end + 2) != 'Z';
}

} // namespace

class TestOpenedPrograms : public QObject
{
    Q_OBJECT

    PrivateXServer m_desktop;
    PortMapDir m_ports;
    QList<qint64> m_opened; // ended by the test, as nothing else ends them

    QString here(const QString& name) const { return QDir::current().absoluteFilePath(name); }

    // What a user's shell hands the program: the test's own environment on this test's X
    // server, ports and folders, without anything that picks the program's platform or
    // language, and with `bin` first on PATH.
    QProcessEnvironment userEnvironment(const QString& bin, const QString& reports) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "QT_XCB_GL_INTEGRATION", "LC_ALL", "LC_MESSAGES",
                                 "LANGUAGE", "DESKTOP_STARTUP_ID"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("DISPLAY"), m_desktop.display());
        env.insert(QStringLiteral("XDG_DATA_HOME"), here("data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), here("runtime"));
        env.insert(QStringLiteral("QUORVEL_SERIAL_DIR"), m_ports.path());
        env.insert(QStringLiteral("QUORVEL_TEST_REPORTS"), reports);
        env.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        return env;
    }

    // As a shell starts a command in a terminal: the program leads a session whose
    // controlling terminal that is, with every signal at its default but for what
    // `signalOptions` (env's) then set. Its output and errors go to files in `folder`, its
    // working folder.
    static bool startFromTerminal(QProcess* program, const QProcessEnvironment& env, const QString& folder,
                                  const Terminal& terminal, const QStringList& signalOptions = {})
    {
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(folder);
        program->setStandardInputFile(terminal.slavePath);
        program->setStandardOutputFile(folder + QStringLiteral("/output.txt"));
        program->setStandardErrorFile(folder + QStringLiteral("/errors.txt"));
        program->start(QStringLiteral("setsid"), QStringList{QStringLiteral("--ctty"), QStringLiteral("env"),
                                                             QStringLiteral("--default-signal")}
                                                     + signalOptions
                                                     + QStringList{QStringLiteral(QUORVEL_ASSISTANT_PATH)});
        return program->waitForStarted(10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_desktop.isValid());
        QVERIFY(m_ports.isValid());
        QVERIFY(QDir().mkpath(here("bin")) && QDir().mkpath(here("a folder")));
        QVERIFY(QFile::link(QStringLiteral(LAUNCH_REPORT_PATH), here("bin/probe-program")));
        QVERIFY(QFile::link(QStringLiteral(LAUNCH_REPORT_PATH), here("bin/xdg-open")));
        QVERIFY(
            QDir().mkpath(here("runtime")) &&
            QFile::setPermissions(here("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString list = here("data/Quorvel assistant/Records.ini");
        QVERIFY(QDir().mkpath(QFileInfo(list).path()));
        QFile records(list);
        QVERIFY(records.open(QIODevice::WriteOnly));
        records.write(QStringLiteral("APP[0]=%1#%2\nAPP[1]=%3#%4\n")
                          .arg(kProgramEntry, here("bin/probe-program"), kFolderEntry, here("a folder"))
                          .toUtf8());
    }

    void cleanup()
    {
        for (qint64 pid : m_opened)
            ::kill(pid_t(pid), SIGKILL);
        m_opened.clear();
    }

    void openedProgramsGetWhatALauncherGives_data()
    {
        QTest::addColumn<QByteArray>("userGlSwitch"); // empty: not set
        QTest::addColumn<bool>("hangUp");              // else Ctrl-C
        QTest::newRow("no GL switch of the user's, Ctrl-C") << QByteArray() << false;
        QTest::newRow("the user's own GL switch, terminal closed") << QByteArray("xcb_egl") << true;
    }

    void openedProgramsGetWhatALauncherGives()
    {
        QFETCH(QByteArray, userGlSwitch);
        QFETCH(bool, hangUp);
        const QString folder = here(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        const QString reports = folder + QStringLiteral("/reports");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/log")) && QDir().mkpath(reports));

        Desk desk(&m_ports);
        QVERIFY(desk.isValid());
        DisplayPeer& display = desk.display;
        Terminal& terminal = desk.terminal;

        QProcessEnvironment env = userEnvironment(here("bin"), reports);
        if (!userGlSwitch.isEmpty())
            env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QString::fromLatin1(userGlSwitch));

        ChildProcess program;
        QVERIFY(startFromTerminal(&program, env, folder, terminal));
        const auto stopProgram = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });
        const QString log = folder + QStringLiteral("/log/pcv_log.txt");
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).contains("====>SLOT: Ckeck Ty4 Firmware Success."), kStartMs);

        struct Opened {
            QString entry;
            QString report;
            QByteArray args;
        };
        const Opened opened[] = {
            {kProgramEntry, reports + QStringLiteral("/probe-program"), QByteArray()},
            {kFolderEntry, reports + QStringLiteral("/xdg-open"), QFile::encodeName(here("a folder"))},
        };
        for (const Opened& one : opened) {
            display.send(peer::newerFrame(0xA1, peer::kRequest, one.entry.toUtf8()));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(one.report), 10000);
            const QMap<QByteArray, QByteArray> got = readLaunchReport(one.report);
            m_opened << got.value("pid").toLongLong();
            const QByteArray what = one.entry.toUtf8() + " got: " + contentOf(one.report);
            QVERIFY2(got.value("ignored") == "0" && got.value("blocked") == "0", what.constData());
            QVERIFY2(got.value("stdin") == "/dev/null", what.constData());
            QVERIFY2(got.value("stdout") == QFile::encodeName(folder + QStringLiteral("/output.txt")),
                     what.constData());
            QVERIFY2(got.value("stderr") == QFile::encodeName(folder + QStringLiteral("/errors.txt")),
                     what.constData());
            QVERIFY2(got.value("fds").isEmpty(), what.constData());
            QVERIFY2(got.value("sid") != QByteArray::number(program.processId()), what.constData());
            QVERIFY2(got.value("ctty") == "no", what.constData());
            QCOMPARE(got.value("args"), one.args);

            const QByteArrayList environment = launchReportEnvironment(one.report);
            const QByteArray glSwitch = "QT_XCB_GL_INTEGRATION=" + userGlSwitch;
            QCOMPARE(environment.contains(glSwitch), !userGlSwitch.isEmpty());
            QCOMPARE(environment, sorted(env));
        }
        // The opener, still at work after its two seconds, counts as having started the handler.
        QTRY_VERIFY_WITH_TIMEOUT(
            contentOf(log).contains("Android try to open: (" + kFolderEntry.toUtf8() + ") success ."), 10000);
        QVERIFY(contentOf(log).contains("Android try to open: (" + kProgramEntry.toUtf8() + ") success ."));

        // Ctrl-C, or the terminal gone, ends the program, and nothing it opened.
        if (hangUp)
            terminal.close();
        else
            QVERIFY(terminal.type("\x03"));
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QTest::qWait(500);
        for (qint64 pid : m_opened)
            QVERIFY2(isRunning(pid),
                     qPrintable(QStringLiteral("process %1 ended with the program").arg(pid)));
    }

    // Whatever starts the program may leave SIGCHLD ignored, which has the system reap the
    // desktop's opener by itself: its verdict counts all the same, a success as a success
    // and a failure as no success, also once its two seconds are over.
    void openerVerdictWithChildSignalIgnored_data()
    {
        QTest::addColumn<int>("openerExit");
        QTest::addColumn<bool>("success");
        QTest::newRow("opener exits 0") << 0 << true;
        QTest::newRow("opener finds no handler, exits 3") << 3 << false;
    }

    void openerVerdictWithChildSignalIgnored()
    {
        QFETCH(int, openerExit);
        QFETCH(bool, success);
        const QString folder = here(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        const QString reports = folder + QStringLiteral("/reports");
        const QString bin = folder + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/log")) && QDir().mkpath(reports) &&
                QDir().mkpath(bin));
        // Says it ran, then ends at once.
        const QString opener = bin + QStringLiteral("/xdg-open");
        const QString script = QStringLiteral("#!/bin/sh\n: > \"$QUORVEL_TEST_REPORTS/xdg-open\"\nexit %1\n");
        QVERIFY(writeContent(opener, script.arg(openerExit).toUtf8()));
        QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        Desk desk(&m_ports);
        QVERIFY(desk.isValid());
        DisplayPeer& display = desk.display;
        Terminal& terminal = desk.terminal;

        ChildProcess program;
        const QStringList childSignalIgnored = {QStringLiteral("--ignore-signal=CHLD"),
                                                QStringLiteral("--list-signal-handling")};
        QVERIFY(
            startFromTerminal(&program, userEnvironment(bin, reports), folder, terminal, childSignalIgnored));
        const auto stopProgram = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });
        const QString log = folder + QStringLiteral("/log/pcv_log.txt");
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).contains("====>SLOT: Ckeck Ty4 Firmware Success."), kStartMs);
        // env's own list of what it handed on: the program did start with SIGCHLD ignored.
        const QString errors = QString::fromUtf8(contentOf(folder + QStringLiteral("/errors.txt")));
        QVERIFY2(errors.contains(QRegularExpression(QStringLiteral("^CHLD\\s+\\(\\d+\\): IGNORE$"),
                                                    QRegularExpression::MultilineOption)),
                 qPrintable(errors));

        display.send(peer::newerFrame(0xA1, peer::kRequest, kFolderEntry.toUtf8()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reports + QStringLiteral("/xdg-open")), 10000);
        const QByteArray succeeded = "Android try to open: (" + kFolderEntry.toUtf8() + ") success .";
        if (success) {
            QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).contains(succeeded), 10000);
            return;
        }
        // Past the opener's end and past its two seconds, either of which could tell success.
        QTest::qWait(3000);
        QVERIFY2(!contentOf(log).contains(succeeded), contentOf(log).constData());
    }
};

QTEST_GUILESS_MAIN(TestOpenedPrograms)
#include "tst_opened_programs.moc"
