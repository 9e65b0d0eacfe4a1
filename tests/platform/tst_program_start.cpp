#include "platform/program_start.h"
#include "tests/support/file_content.h"
#include "tests/support/launch_report.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Every syscall() of this process passes here, so that a test can take away the calls that
// older kernels lack: process descriptors (before 5.3) and closing a range (before 5.9).
namespace {
std::atomic<bool> g_olderKernel{false};
using SyscallFunction = long (*)(long, ...);
SyscallFunction g_realSyscall = nullptr; // found long before any fork: dlsym may not run in a child
} // namespace

extern "C" long syscall(long number, ...) noexcept
{
    va_list list;
    va_start(list, number);
    long a[6];
    for (long& argument : a)
        argument = va_arg(list, long);
    va_end(list);
    if (g_olderKernel.load() && (number == SYS_pidfd_open || number == SYS_close_range)) {
        errno = ENOSYS;
        return -1;
    }
    if (g_realSyscall == nullptr) // the libraries' own calls at start
        g_realSyscall = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
    return g_realSyscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

class TestProgramStart : public QObject
{
    Q_OBJECT

    ScopedWorkingDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(g_realSyscall != nullptr || syscall(SYS_getpid) > 0);
        qputenv("QUORVEL_TEST_REPORTS", QFile::encodeName(m_dir.filePath(QStringLiteral("reports"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("reports"))));
        // What the user started the program with, and what the program sets for itself after.
        qputenv("QUORVEL_USERS_OWN", "kept");
        qputenv("DESKTOP_STARTUP_ID", "program_TIME0");
        platform::keepStartEnvironment();
        qputenv("QUORVEL_PROGRAMS_OWN", "set later");
        qunsetenv("DESKTOP_STARTUP_ID"); // as the toolkit does once it has read it
    }

    void cleanup() { g_olderKernel = false; }

    // Whatever this process does with its signals and descriptors, whatever its input is, and
    // whatever it sets for itself, a started program gets none of it.
    void startsAsALauncherStarts_data()
    {
        QTest::addColumn<bool>("detached");
        QTest::addColumn<bool>("olderKernel");
        for (const bool olderKernel : {false, true}) {
            const char* kernel = olderKernel ? "older kernel" : "this kernel";
            QTest::addRow("detached, %s", kernel) << true << olderKernel;
            QTest::addRow("child, %s", kernel) << false << olderKernel;
        }
    }

    void startsAsALauncherStarts()
    {
        QFETCH(bool, detached);
        QFETCH(bool, olderKernel);
        const QString program = m_dir.filePath(QStringLiteral("started"));
        QFile::remove(program);
        QVERIFY(QFile::link(QStringLiteral(LAUNCH_REPORT_PATH), program));
        const QString report = m_dir.filePath(QStringLiteral("reports/started"));
        QFile::remove(report);

        // Under ctest this process's input is /dev/null already: for the start's time it is a
        // pipe, so that a started program reads /dev/null only when the start gives it that.
        int input[2] = {-1, -1};
        QVERIFY(::pipe2(input, O_CLOEXEC) == 0);
        const int ownInput = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const bool piped = ::dup2(input[0], STDIN_FILENO) == STDIN_FILENO;
        // The started program keeps this process's output and errors, which under ctest are
        // ctest's pipe: for the start's time they are a file of the test's.
        const QString output = m_dir.filePath(QStringLiteral("started-output.txt"));
        const int outputFile = ::open(QFile::encodeName(output).constData(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::fflush(stdout);
        std::fflush(stderr);
        const int ownOutput = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int ownErrors = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const bool redirected = outputFile >= 0 && ::dup2(outputFile, STDOUT_FILENO) == STDOUT_FILENO
                                && ::dup2(outputFile, STDERR_FILENO) == STDERR_FILENO;
        if (outputFile >= 0)
            ::close(outputFile);
        struct sigaction ignore = {}, previous = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        sigset_t usr1, mask;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, &mask);
        const int leaked = ::open("/dev/null", O_RDONLY); // without close-on-exec
        g_olderKernel = olderKernel;

        const QStringList arguments = {QStringLiteral("one two"), QStringLiteral("-x")};
        qint64 child = -1;
        int error = 0;
        if (detached)
            error = platform::startDetachedProgram(program, arguments);
        else
            child = platform::startChildProgram(program, arguments, &error);

        g_olderKernel = false;
        ::close(leaked);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        sigaction(SIGPIPE, &previous, nullptr);
        if (ownInput >= 0) {
            ::dup2(ownInput, STDIN_FILENO);
            ::close(ownInput);
        } else {
            ::close(STDIN_FILENO);
        }
        ::close(input[0]);
        ::close(input[1]);
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(ownOutput, STDOUT_FILENO);
        ::dup2(ownErrors, STDERR_FILENO);
        ::close(ownOutput);
        ::close(ownErrors);
        QVERIFY(piped);
        QVERIFY(redirected);
        QCOMPARE(error, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 10000);
        const QMap<QByteArray, QByteArray> got = readLaunchReport(report);
        const qint64 pid = got.value("pid").toLongLong();
        const auto end = qScopeGuard([pid] {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0); // a child of ours that a failed check left
        });
        const QByteArray what = contentOf(report);
        QVERIFY2(got.value("ignored") == "0" && got.value("blocked") == "0", what.constData());
        QVERIFY2(got.value("stdin") == "/dev/null", what.constData());
        QVERIFY2(got.value("stdout") == QFile::encodeName(output) && got.value("stderr") == got.value("stdout"),
                 what.constData());
        QVERIFY2(got.value("fds").isEmpty(), what.constData());
        QVERIFY2(got.value("sid") != QByteArray::number(getsid(0)) && got.value("ctty") == "no",
                 what.constData());
        QCOMPARE(got.value("args"), QByteArray("one two\x1f-x"));
        const QByteArrayList environment = launchReportEnvironment(report);
        QVERIFY(environment.contains("QUORVEL_USERS_OWN=kept"));
        for (const char* name : {"QUORVEL_PROGRAMS_OWN=", "DESKTOP_STARTUP_ID="}) {
            QVERIFY2(std::none_of(environment.begin(), environment.end(),
                                  [name](const QByteArray& entry) { return entry.startsWith(name); }),
                     name);
        }

        if (detached) {
            QVERIFY(got.value("ppid") != QByteArray::number(getpid())); // no child of ours
            return;
        }
        QCOMPARE(child, pid);
        QCOMPARE(got.value("ppid"), QByteArray::number(getpid()));
        ::kill(pid_t(pid), SIGTERM);
        int exitCode = 0;
        QVERIFY(platform::waitForChildEnd(child, 10000, &exitCode));
        QCOMPARE(exitCode, -1);
    }

    // A child's end is told once, with its exit code, waited for or from the event loop.
    void childEnds_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("olderKernel");
        for (const bool olderKernel : {false, true}) {
            const char* kernel = olderKernel ? "older kernel" : "this kernel";
            QTest::addRow("exit 0, %s", kernel) << "exit 0" << 0 << olderKernel;
            QTest::addRow("exit 3 after a while, %s", kernel) << "sleep 0.3; exit 3" << 3 << olderKernel;
            QTest::addRow("killed, %s", kernel) << "kill -9 $$" << -1 << olderKernel;
        }
    }

    void childEnds()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(bool, olderKernel);
        g_olderKernel = olderKernel;
        const QStringList arguments = {QStringLiteral("-c"), script};
        int error = 0;
        const qint64 waited = platform::startChildProgram(QStringLiteral("/bin/sh"), arguments, &error);
        QVERIFY(waited > 0);
        int got = -2;
        QVERIFY(platform::waitForChildEnd(waited, 10000, &got));
        QCOMPARE(got, exitCode);
        QCOMPARE(::waitpid(pid_t(waited), nullptr, WNOHANG), -1); // gone, no zombie left

        const qint64 watched = platform::startChildProgram(QStringLiteral("/bin/sh"), arguments, &error);
        QVERIFY(watched > 0);
        QList<int> told;
        platform::watchChildEnd(watched, [&told](int code) { told << code; });
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 10000);
        QTest::qWait(200);
        QCOMPARE(told, QList<int>{exitCode});
        QCOMPARE(::waitpid(pid_t(watched), nullptr, WNOHANG), -1);
    }

    void childStillRunningAfterTheWait()
    {
        int error = 0;
        const qint64 pid =
            platform::startChildProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, &error);
        QVERIFY(pid > 0);
        int exitCode = -2;
        QVERIFY(!platform::waitForChildEnd(pid, 100, &exitCode));
        QCOMPARE(exitCode, -2);
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(platform::waitForChildEnd(pid, 10000, &exitCode));
        QCOMPARE(exitCode, -1);
    }

    // Told as the system's reason, with nothing left behind.
    void failuresToStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: nothing there
        QTest::addColumn<bool>("executable");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "missing" << QByteArray() << false << ENOENT;
        QTest::newRow("not executable") << "plain.sh" << QByteArray("#!/bin/sh\n") << false << EACCES;
        QTest::newRow("no program") << "broken.exe" << QByteArray("\x7F\x01 not a program\n") << true
                                    << ENOEXEC;
    }

    void failuresToStart()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(int, error);
        const QString path = m_dir.filePath(name);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
            file.close();
            if (executable)
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
        QCOMPARE(platform::startDetachedProgram(path, {}), error);
        int got = 0;
        QCOMPARE(platform::startChildProgram(path, {}, &got), qint64(-1));
        QCOMPARE(got, error);
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1); // no child of ours is left
        QCOMPARE(errno, ECHILD);
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_program_start.moc"
