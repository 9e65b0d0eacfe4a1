// Runs the real program on X servers of the test's own, with a port map folder of its own.
#include "platform/windows.h"
#include "platform/x11_error_trap.h"
#include "tests/app/map_watch.h"
#include "tests/app/private_x_server.h"
#include "tests/support/child_process.h"
#include "tests/support/file_content.h"
#include "tests/support/odd_entries.h"
#include "tests/support/other_users.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"
#include "tests/support/seen_within.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace {

struct WindowState {
    bool viewable = false;
    QSize size;
};

WindowState stateOf(platform::NativeWindow window, const QString& on = QString())
{
    WindowState state;
    Display* display = XOpenDisplay(on.isEmpty() ? nullptr : on.toLocal8Bit().constData());
    if (display == nullptr)
        return state;
    {
        platform::X11ErrorTrap trap(display); // a window gone is not viewable
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes)) {
            state.viewable = attributes.map_state == IsViewable;
            state.size = QSize(attributes.width, attributes.height);
        }
    }
    XCloseDisplay(display);
    return state;
}

platform::NativeWindow waitForWindow(const QString& title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (auto w = platform::findTopLevelWindow(platform::kTopLevelWindowClass, title))
            return w;
        QTest::qWait(100);
    }
    return 0;
}

QByteArray logOf(const QString& folder)
{
    return contentOf(folder + QStringLiteral("/log/pcv_log.txt"));
}

// The shared objects a running process has mapped.
QByteArray mapsOf(const QProcess* process)
{
    return contentOf(QStringLiteral("/proc/%1/maps").arg(process->processId()));
}

// The main windows (top-level windows of the toolkit's class) of a title on another server
// than the one the platform layer talks to. A window that goes during the walk is not found.
QList<Window> windowsOn(const QString& on, const QString& title)
{
    QList<Window> found;
    Display* display = XOpenDisplay(on.toLocal8Bit().constData());
    if (display == nullptr)
        return found;
    {
        platform::X11ErrorTrap trap(display);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                char* name = nullptr;
                XClassHint hint{nullptr, nullptr};
                if (XFetchName(display, children[i], &name) && name != nullptr
                    && XGetClassHint(display, children[i], &hint)) {
                    if (QString::fromUtf8(name) == title
                        && qstrcmp(hint.res_class, platform::kTopLevelWindowClass) == 0)
                        found.append(children[i]);
                }
                if (name != nullptr)
                    XFree(name);
                if (hint.res_name != nullptr)
                    XFree(hint.res_name);
                if (hint.res_class != nullptr)
                    XFree(hint.res_class);
            }
            XFree(children);
        }
    }
    XCloseDisplay(display);
    return found;
}

Window findWindowOn(const QString& on, const QString& title)
{
    const QList<Window> windows = windowsOn(on, title);
    return windows.isEmpty() ? 0 : windows.first();
}

// What a started program was doing: each thread's state and the kernel function it waits
// in, then its standard output and error and its log.
QByteArray reportOn(QProcess* program, const QString& folder)
{
    QByteArray report = "--- program in " + folder.toLocal8Bit() + ": ";
    if (program->state() == QProcess::NotRunning) {
        report += "ended with " + QByteArray::number(program->exitCode()) + "\n";
    } else {
        const QString proc = QStringLiteral("/proc/%1/task").arg(program->processId());
        for (const QString& task : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString base = proc + QLatin1Char('/') + task + QLatin1Char('/');
            report += "\n  thread " + task.toLatin1() + ": "
                      + contentOf(base + QStringLiteral("stat")).trimmed() + " | waits in "
                      + contentOf(base + QStringLiteral("wchan")) + " | syscall "
                      + contentOf(base + QStringLiteral("syscall")).trimmed();
        }
        report += "\n";
    }
    for (const char* name : {"/output.txt", "/errors.txt", "/log/pcv_log.txt"})
        report += QByteArray("--- ") + name + ":\n" + contentOf(folder + QLatin1String(name)) + "\n";
    return report;
}

// A runtime folder as the system makes one: the user's own, mode 700.
bool makeRuntimeFolder(const QString& path)
{
    return QDir().mkpath(path)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    PortMapDir m_ports; // the program finds no display, and no real port
    // A silent COM1: the fallback port opens, so no port-failure prompt shows the window.
    PtyPair m_silentCable;
    PrivateXServer m_server; // with a tray host, so that a started program hides there
    std::vector<std::unique_ptr<ChildProcess>> m_programs;
    struct Started {
        QProcess* program;
        QString folder;
        QElapsedTimer since;
    };
    QList<Started> m_startedHere; // by the current test function
    // The current function's own server; it outlives the function until its report is made.
    std::unique_ptr<PrivateXServer> m_desktop;

    // The runtime folder of the programs started here, where their lock lives.
    static QString runtimeFolder() { return QDir::current().filePath(QStringLiteral("runtime")); }

    // extra adds to the environment; a variable in it with an empty value is removed. With a
    // shell command given, the program is started by bash running it, the program's path as
    // its $0.
    QProcess* start(const QString& language, const QString& folder,
                    const QProcessEnvironment& extra = QProcessEnvironment(),
                    const QString& shellCommand = QString())
    {
        QDir().mkpath(folder + QStringLiteral("/log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("LANG"), language);
        env.insert(QStringLiteral("QUORVEL_SERIAL_DIR"), m_ports.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), QDir::current().filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        env.insert(QStringLiteral("DISPLAY"), m_server.display());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(extra);
        for (const QString& name : extra.keys()) {
            if (extra.value(name).isEmpty())
                env.remove(name);
        }
        m_programs.push_back(std::make_unique<ChildProcess>());
        QProcess* program = m_programs.back().get();
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(folder);
        program->setStandardOutputFile(folder + QStringLiteral("/output.txt"));
        program->setStandardErrorFile(folder + QStringLiteral("/errors.txt"));
        if (shellCommand.isEmpty())
            program->start(QStringLiteral(QUORVEL_ASSISTANT_PATH), QStringList());
        else
            program->start(QStringLiteral("bash"), {QStringLiteral("-c"), shellCommand,
                                                    QStringLiteral(QUORVEL_ASSISTANT_PATH)});
        m_startedHere.append({program, folder, QElapsedTimer()});
        m_startedHere.last().since.start();
        return program;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_ports.isValid());
        QVERIFY(m_silentCable.isValid() && m_ports.addPort(1, m_silentCable.slavePath()));
        QVERIFY(m_server.isValid());
        QVERIFY(m_server.startTrayHost());
        QVERIFY(makeRuntimeFolder(runtimeFolder()));
        // The platform layer opens its connection once, on the server named here.
        qputenv("DISPLAY", m_server.display().toLocal8Bit());
    }

    void init() { m_startedHere.clear(); }

    // A failed case leaves behind what its programs were doing.
    void cleanup()
    {
        const std::unique_ptr<PrivateXServer> desktop = std::move(m_desktop);
        if (!QTest::currentTestFailed())
            return;
        for (const Started& started : m_startedHere)
            qWarning("started %lld ms ago\n%s", started.since.elapsed(),
                     reportOn(started.program, started.folder).constData());
    }

    void cleanupTestCase()
    {
        for (auto& program : m_programs) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    void secondStartShowsTheFirstAndEnds()
    {
        const QString here = QDir::currentPath();
        // The start shows the window minimised, then hides it; the window is not viewable
        // also before its first map, so what counts is an unmap after a map.
        MapWatch maps(m_server.display());
        QVERIFY(maps.isValid());
        QProcess* first = start(QStringLiteral("en_US.UTF-8"), here + QStringLiteral("/first"));
        QVERIFY(first->waitForStarted(10000));
        const platform::NativeWindow window = waitForWindow(QStringLiteral("Quorvel assistant"), kStartMs);
        QVERIFY2(window != 0, "the first instance's main window never appeared");
        // After start only the tray icon shows.
        QVERIFY2(seenWithin(10000, [&] { return maps.hiddenAfterShown(window); }),
                 "the first instance's window was not hidden after it was shown");
        QTRY_VERIFY_WITH_TIMEOUT(logOf(here + "/first").contains("create distinguish_device"), 10000);

        QProcess* second = start(QStringLiteral("en_US.UTF-8"), here + QStringLiteral("/second"));
        QVERIFY(second->waitForFinished(kStartMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(stateOf(window).viewable, 10000);
        QCOMPARE(stateOf(window).size, QSize(735, 840));
        QCOMPARE(first->state(), QProcess::Running);

        // The second start wrote its language and ratio lines, and nothing of the link.
        const QList<QByteArray> lines = logOf(here + "/second").split('\n');
        QVERIFY(logOf(here + "/second").contains("Default Language : English"));
        for (const QByteArray& line : lines)
            QVERIFY2(line.isEmpty() || (line.startsWith("[") && line.contains("][main()]")),
                     line.constData());
        QVERIFY(!logOf(here + "/second").contains("distinguish_device"));
    }

    void otherLanguageRunsAsItsOwnInstance()
    {
        const QString here = QDir::currentPath();
        QProcess* chinese = start(QStringLiteral("zh_CN.UTF-8"), here + QStringLiteral("/chinese"));
        QVERIFY(chinese->waitForStarted(10000));
        QVERIFY2(waitForWindow(QStringLiteral("Quorvel助手"), kStartMs) != 0,
                 "the Chinese instance's main window never appeared");
        QTest::qWait(500);
        QCOMPARE(chinese->state(), QProcess::Running);
        QVERIFY(logOf(here + "/chinese").contains("Target System Language: Chinese"));
        QVERIFY(QFile::exists(QDir::current().filePath(QStringLiteral("data/Quorvel助手/Records.ini"))));
    }

    // Two starts at the same moment, several rounds: one runs, the other shows its window
    // and ends with 0. Each round's instance is killed, so from the second round on the
    // lock a dead process left behind is taken over. The second start of a round names the
    // display in another way; without a runtime folder of the user's the lock goes into a
    // folder of the user's own, not into each start's working folder.
    void twoStartsAtOnceGiveOneInstance_data()
    {
        QTest::addColumn<bool>("hasRuntimeFolder");
        QTest::newRow("runtime folder") << true;
        QTest::newRow("no runtime folder, the toolkit's fallback not a folder") << false;
    }
    void twoStartsAtOnceGiveOneInstance()
    {
        QFETCH(bool, hasRuntimeFolder);
        m_desktop = std::make_unique<PrivateXServer>();
        QVERIFY(m_desktop->isValid() && m_desktop->startTrayHost());
        const QString rowFolder = QDir::current().filePath(
            QStringLiteral("pair-%1").arg(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        QProcessEnvironment extra;
        const QString cache = rowFolder + QStringLiteral("/cache");
        if (!hasRuntimeFolder) {
            const QString temp = rowFolder + QStringLiteral("/tmp");
            QVERIFY(QDir().mkpath(temp));
            QFile probe(temp + QStringLiteral("/probe"));
            QVERIFY(probe.open(QIODevice::WriteOnly));
            probe.close();
            // A file where the toolkit would make its runtime folder.
            QVERIFY(QFile::copy(probe.fileName(),
                                temp + QStringLiteral("/runtime-") + QFileInfo(probe).owner()));
            extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
            extra.insert(QStringLiteral("TMPDIR"), temp);
            extra.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        }
        const QString title = QStringLiteral("Quorvel assistant");
        const QString number = m_desktop->display().mid(1);
        const QStringList otherSpellings = {QStringLiteral(":%1"), QStringLiteral("unix:%1"),
                                            QStringLiteral(":%1.0"), QStringLiteral("unix:%1.0")};
        for (int round = 0; round < otherSpellings.size(); ++round) {
            const QString folder = rowFolder + QStringLiteral("/round-%1-").arg(round);
            QProcessEnvironment first = extra, second = extra;
            first.insert(QStringLiteral("DISPLAY"), m_desktop->display());
            second.insert(QStringLiteral("DISPLAY"), otherSpellings.at(round).arg(number));
            QProcess* pair[] = {start(QStringLiteral("en_US.UTF-8"), folder + QLatin1Char('a'), first),
                                start(QStringLiteral("en_US.UTF-8"), folder + QLatin1Char('b'), second)};
            QTRY_VERIFY_WITH_TIMEOUT(pair[0]->state() == QProcess::NotRunning
                                         || pair[1]->state() == QProcess::NotRunning, kStartMs);
            QProcess* ended = pair[0]->state() == QProcess::NotRunning ? pair[0] : pair[1];
            QProcess* instance = ended == pair[0] ? pair[1] : pair[0];
            QCOMPARE(ended->exitStatus(), QProcess::NormalExit);
            QCOMPARE(ended->exitCode(), 0);
            // The start that ended showed the other's window.
            QTRY_COMPARE_WITH_TIMEOUT(windowsOn(m_desktop->display(), title).size(), 1, 10000);
            const Window window = findWindowOn(m_desktop->display(), title);
            QTRY_VERIFY_WITH_TIMEOUT(stateOf(window, m_desktop->display()).viewable, 10000);
            QTest::qWait(500);
            QCOMPARE(instance->state(), QProcess::Running);
            QCOMPARE(windowsOn(m_desktop->display(), title).size(), 1);
            for (const QChar which : {QLatin1Char('a'), QLatin1Char('b')})
                QCOMPARE(QDir(folder + which).entryList({QStringLiteral("*.lock")}), QStringList());
            const QDir fallback(cache + QStringLiteral("/quorvel-assistant"));
            if (!hasRuntimeFolder)
                QCOMPARE(fallback.entryList({QStringLiteral("*.lock")}).size(), 1);
            instance->kill();
            QVERIFY(instance->waitForFinished(10000));
            QTRY_COMPARE_WITH_TIMEOUT(windowsOn(m_desktop->display(), title).size(), 0, 10000);
        }
    }

    // A crash or a power cut while the lock file was written leaves it empty or broken; the
    // next start takes it over and runs. What is no lock file is no lock either: a link or a
    // pipe in its place goes, a link's target untouched, and a folder, which stays, is said
    // at once. The same at the place of the guard that taking over a killed instance's lock
    // needs. A killed instance's file that the start can't open is taken over as well where
    // nobody holding it can be told, and said at once where it can't: in a sandbox, which
    // sees only its own processes' locks.
    void brokenLockFileIsTakenOver_data()
    {
        QTest::addColumn<QString>("place");      // "as left": the killed instance's own file
        QTest::addColumn<QByteArray>("content"); // of the file, or of the link's target
        QTest::addColumn<QString>("guard");      // what is at the guard's place
        QTest::newRow("empty file") << "file" << QByteArray() << "";
        QTest::newRow("garbage") << "file" << QByteArray("\0\0\0\0garbage", 11) << "";
        QTest::newRow("record cut short") << "file" << QByteArray("1") << "";
        QTest::newRow("a dangling link") << "dangling link" << QByteArray() << "";
        QTest::newRow("a link to a file of the user's") << "link" << QByteArray("my notes\n") << "";
        QTest::newRow("a folder") << "folder" << QByteArray() << "";
        QTest::newRow("a pipe") << "pipe" << QByteArray() << "";
        QTest::newRow("a link to a pipe") << "link to a pipe" << QByteArray() << "";
        QTest::newRow("a link to a device") << "link to a device" << QByteArray() << "";
        QTest::newRow("unreadable: the user's own (mode 000)") << "unreadable" << QByteArray() << "";
        QTest::newRow("unreadable: another user's (mode 600)") << "another user's" << QByteArray() << "";
        QTest::newRow("unreadable: another user's, the start in a sandbox")
            << "another user's, sandboxed" << QByteArray() << "";
        QTest::newRow("guard: a dangling link") << "as left" << QByteArray() << "dangling link";
        QTest::newRow("guard: a pipe") << "as left" << QByteArray() << "pipe";
        QTest::newRow("guard: a folder") << "as left" << QByteArray() << "folder";
    }
    void brokenLockFileIsTakenOver()
    {
        QFETCH(QString, place);
        QFETCH(QByteArray, content);
        QFETCH(QString, guard);
        m_desktop = std::make_unique<PrivateXServer>(); // no tray host: the window shows
        QVERIFY(m_desktop->isValid());
        const QString folder = QDir::current().filePath(
            QStringLiteral("broken-%1-").arg(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        const QString runtime = folder + QStringLiteral("runtime");
        QVERIFY(makeRuntimeFolder(runtime));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("DISPLAY"), m_desktop->display());
        extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const QString title = QStringLiteral("Quorvel assistant");

        QProcess* crashed = start(QStringLiteral("en_US.UTF-8"), folder + QLatin1Char('a'), extra);
        QTRY_VERIFY_WITH_TIMEOUT(findWindowOn(m_desktop->display(), title) != 0, kStartMs);
        const QStringList made = QDir(runtime).entryList({QStringLiteral("*.lock")});
        QCOMPARE(made.size(), 1);
        const QString lockFile = QDir(runtime).filePath(made.first());
        const QString guardFile = lockFile + QStringLiteral(".rmlock");
        crashed->kill();
        QVERIFY(crashed->waitForFinished(10000));
        const QString target = folder + QStringLiteral("notes.txt");
        const bool ownUnreadable = place == QLatin1String("unreadable");
        const bool othersUnreadable = place.startsWith(QLatin1String("another user's"));
        const bool sandboxed = place.endsWith(QLatin1String("sandboxed"));
        if (place == QLatin1String("file")) {
            QFile file(lockFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(content), qint64(content.size()));
        } else if (ownUnreadable) {
            QCOMPARE(chmod(QFile::encodeName(lockFile).constData(), 0), 0);
        } else if (othersUnreadable) {
            if (!giveToAnotherUser(lockFile, 0600))
                QSKIP("only root can give a file to another user");
        } else if (place != QLatin1String("as left")) {
            QVERIFY(QFile::remove(lockFile));
            QVERIFY(placeOddEntry(lockFile, place, target, content));
        }
        if (!guard.isEmpty())
            QVERIFY(placeOddEntry(guardFile, guard, folder + QStringLiteral("guard-target")));
        QTRY_COMPARE_WITH_TIMEOUT(windowsOn(m_desktop->display(), title).size(), 0, 10000);

        // Root meets the file as its mode has it, as any user does.
        QString command;
        if ((ownUnreadable || othersUnreadable) && geteuid() == 0)
            command = QStringLiteral("setpriv --bounding-set=-dac_override,-dac_read_search -- \"$0\"");
        if (sandboxed)
            command.prepend(QStringLiteral("unshare --pid --fork --kill-child --mount-proc "));
        if (!command.isEmpty()) {
            ChildProcess probe;
            probe.start(QStringLiteral("bash"), {QStringLiteral("-c"), command, QStringLiteral("true")});
            if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit
                || probe.exitCode() != 0)
                QSKIP(qPrintable(QStringLiteral("\"%1\" does not run here: %2")
                                     .arg(command, QString::fromLocal8Bit(probe.readAllStandardError()))));
            command.prepend(QStringLiteral("exec "));
        }
        QProcess* next = start(QStringLiteral("en_US.UTF-8"), folder + QLatin1Char('b'), extra, command);
        QTRY_VERIFY_WITH_TIMEOUT(findWindowOn(m_desktop->display(), title) != 0
                                     || next->state() == QProcess::NotRunning, kStartMs);
        const QByteArray said = contentOf(folder + QStringLiteral("b/errors.txt"));
        if (sandboxed || (othersUnreadable && !lockTableShowsEveryone())) {
            QTRY_COMPARE_WITH_TIMEOUT(next->state(), QProcess::NotRunning, 10000);
            QCOMPARE(next->exitCode(), 1);
            const QByteArray unreadable = "\"" + QFile::encodeName(lockFile) + "\" can't be read: "
                                          + QByteArray(std::strerror(EACCES));
            QVERIFY2(said.contains(unreadable)
                         && said.contains("\"" + QFileInfo(lockFile).owner().toUtf8() + "\"")
                         && said.contains("remove the file"),
                     said.constData());
            QVERIFY(!said.contains("holds its lock"));
            QVERIFY(logOf(folder + QLatin1Char('b')).contains(unreadable));
            QCOMPARE(QFileInfo(lockFile).ownerId(), 65534u); // left as it was
            return;
        }
        if (place == QLatin1String("folder") || guard == QLatin1String("folder")) {
            QTRY_COMPARE_WITH_TIMEOUT(next->state(), QProcess::NotRunning, 10000);
            QCOMPARE(next->exitCode(), 1);
            const QByteArray blocked =
                place == QLatin1String("folder")
                    ? "\"" + QFile::encodeName(lockFile) + "\" can't be made: a folder is in its place"
                    : "\"" + QFile::encodeName(lockFile) + "\" is held by no running program but "
                      "can't be taken over: a folder is in the place of its guard \""
                      + QFile::encodeName(guardFile) + "\"";
            QVERIFY2(said.contains(blocked) && said.contains("Remove or rename it"), said.constData());
            QVERIFY(!said.contains("holds its lock"));
            QVERIFY(logOf(folder + QLatin1Char('b')).contains(blocked));
            QVERIFY(QFileInfo(place == QLatin1String("folder") ? lockFile : guardFile).isDir());
            return;
        }
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY2(!said.contains("lock"), said.constData());
        QVERIFY(QFileInfo(lockFile).isFile() && !QFileInfo(lockFile).isSymLink());
        QVERIFY(!isThere(guardFile));
        if (place == QLatin1String("link"))
            QCOMPARE(contentOf(target), content);
        if (place == QLatin1String("link to a pipe"))
            QVERIFY(isPipe(target));
        QLockFile lock(lockFile);
        qint64 pid = 0;
        QString host, program;
        QVERIFY(lock.getLockInfo(&pid, &host, &program));
        QCOMPARE(pid, next->processId());
        next->kill();
        QVERIFY(next->waitForFinished(10000));
    }

    // A file size limit as a shell sets it, its signal left at the default: the log reaches
    // the limit early in the start, and the program runs on, its writes there failing
    // instead of ending it. It catches the signal rather than ignoring it, so the programs
    // it opens don't inherit an ignored one.
    void fileSizeLimitNeverEndsTheProgram()
    {
        m_desktop = std::make_unique<PrivateXServer>(); // no tray host: the window shows
        QVERIFY(m_desktop->isValid());
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("DISPLAY"), m_desktop->display());
        const QString folder = QDir::current().filePath(QStringLiteral("size-limit"));
        const QString runtime = folder + QStringLiteral("/runtime");
        QVERIFY(makeRuntimeFolder(runtime));
        extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        signal(SIGXFSZ, SIG_DFL);
        QProcess* program = start(QStringLiteral("en_US.UTF-8"), folder, extra,
                                  QStringLiteral("ulimit -S -f 1 && exec \"$0\""));
        QTRY_VERIFY_WITH_TIMEOUT(findWindowOn(m_desktop->display(), QStringLiteral("Quorvel assistant")) != 0
                                     || program->state() == QProcess::NotRunning, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(logOf(folder).size() == 1024 || program->state() == QProcess::NotRunning,
                                 10000);
        QTest::qWait(500);
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(logOf(folder).size(), 1024); // bash counts the limit in KiB
        const QByteArray status = contentOf(QStringLiteral("/proc/%1/status").arg(program->processId()));
        const auto mask = [&status](const char* name) {
            const int at = status.indexOf(QByteArray("\n") + name + ":\t");
            return status.mid(at + int(qstrlen(name)) + 3, 16).toULongLong(nullptr, 16);
        };
        const quint64 bit = quint64(1) << (SIGXFSZ - 1);
        QVERIFY2((mask("SigCgt") & bit) != 0 && (mask("SigIgn") & bit) == 0, status.constData());
        program->kill();
        QVERIFY(program->waitForFinished(10000));
    }

    // What the program finds on the desktop at start decides how it shows itself and
    // what it loads; each row has a fresh server of its own.
    void startFitsTheDesktop_data()
    {
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<QString>("glIntegration"); // empty: not set
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("glLoaded");
        QTest::newRow("no tray host: window shown, with a warning") << false << "" << true << false;
        QTest::newRow("tray host: only the icon, no GL stack") << true << "" << false << false;
        QTest::newRow("the user's GL integration is kept") << true << "xcb_glx" << false << true;
    }
    void startFitsTheDesktop()
    {
        QFETCH(bool, trayHost);
        QFETCH(QString, glIntegration);
        QFETCH(bool, windowShown);
        QFETCH(bool, glLoaded);
        m_desktop = std::make_unique<PrivateXServer>();
        PrivateXServer& desktop = *m_desktop;
        QVERIFY(desktop.isValid());
        if (trayHost)
            QVERIFY(desktop.startTrayHost());
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("DISPLAY"), desktop.display());
        if (!glIntegration.isEmpty())
            extra.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), glIntegration);
        const QString folder = QDir::current().filePath(
            QStringLiteral("row-%1").arg(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        QProcess* program = start(QStringLiteral("en_US.UTF-8"), folder, extra);
        QVERIFY(program->waitForStarted(10000));

        Window window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = findWindowOn(desktop.display(), QStringLiteral("Quorvel assistant"))) != 0, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(logOf(folder).contains("create distinguish_device"), 10000);
        const QByteArray warning("No system tray is available");
        if (windowShown) {
            QTRY_VERIFY_WITH_TIMEOUT(stateOf(window, desktop.display()).viewable, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(contentOf(folder + QStringLiteral("/errors.txt")).contains(warning), 10000);
            QVERIFY(logOf(folder).contains(warning));
        } else {
            QTest::qWait(1000);
            QVERIFY(!stateOf(window, desktop.display()).viewable);
            QVERIFY(!contentOf(folder + QStringLiteral("/errors.txt")).contains(warning));
        }
        QCOMPARE(mapsOf(program).contains("xcbglintegrations/"), glLoaded);
        program->kill();
        program->waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
