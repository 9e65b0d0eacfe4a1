// QSemaphore::release(int) as the toolkit's libraries reach it from an executable of ours:
// one write to the semaphore's word, so that a waiter that returns with its tokens leaves
// nothing behind that writes to it later, and no waiter left asleep.
#include "tests/support/child_process.h"

#include <QImage>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char kRelease[] = "_ZN10QSemaphore7releaseEi";

using ReleaseFunction = void (*)(QSemaphore*, int);

// The function the global lookup finds, in which this executable comes first. The toolkit's
// libraries ask for it with the core library's version, Qt_5; the dynamic linker gives them
// the same unversioned definition of an executable (see theToolkitBindsToOurs).
ReleaseFunction globalRelease()
{
    return reinterpret_cast<ReleaseFunction>(dlsym(RTLD_DEFAULT, kRelease));
}

// The core library's own.
ReleaseFunction coreLibraryRelease()
{
    void* core = dlopen("libQt5Core.so.5", RTLD_NOW | RTLD_NOLOAD);
    return core == nullptr ? nullptr : reinterpret_cast<ReleaseFunction>(dlvsym(core, kRelease, "Qt_5"));
}

QString fileOf(ReleaseFunction function)
{
    Dl_info info = {};
    if (function == nullptr || dladdr(reinterpret_cast<void*>(function), &info) == 0 || info.dli_fname == nullptr)
        return QString();
    return QFile::decodeName(info.dli_fname);
}

quint64 wordOf(QSemaphore* semaphore)
{
    return __atomic_load_n(reinterpret_cast<quint64*>(semaphore), __ATOMIC_ACQUIRE);
}

// The scheduler's state letter of one of this process's threads ('S': asleep in a wait).
// Plain system calls: a forked child reads it too.
char threadState(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return '?';
    char text[512];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return '?';
    text[size] = '\0';
    const char* end = std::strrchr(text, ')');
    return end != nullptr && end + 2 < text + size ? end[2] : '?';
}

// A hardware watch on writes to 8 bytes, counting this thread's writes from user space.
class WriteWatch
{
public:
    explicit WriteWatch(const void* address)
    {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_BREAKPOINT;
        attr.size = sizeof attr;
        attr.bp_type = HW_BREAKPOINT_W;
        attr.bp_addr = quint64(quintptr(address));
        attr.bp_len = HW_BREAKPOINT_LEN_8;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_fd = int(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        m_error = m_fd < 0 ? errno : 0;
    }
    ~WriteWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int error() const { return m_error; }
    void start() const
    {
        ::ioctl(m_fd, PERF_EVENT_IOC_RESET, 0);
        ::ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    long long stop() const
    {
        ::ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
        long long count = -1;
        return ::read(m_fd, &count, sizeof count) == ssize_t(sizeof count) ? count : -1;
    }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Calls `release(&semaphore, 2)` while a thread sleeps in `acquire(2)` on it, with `before`
// right before the call and `after` right after. While the waiter sleeps only the release
// writes the word. False if the waiter never went to sleep; the release then only frees it.
template <typename Before, typename After>
bool releaseToSleepingWaiter(QSemaphore& semaphore, ReleaseFunction release, Before before, After after)
{
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId = pid_t(::syscall(SYS_gettid));
        semaphore.acquire(2);
    });
    // A waiter for more than one token sets bit 63, then sleeps on the futex.
    QDeadlineTimer patience(30000);
    while (!((wordOf(&semaphore) >> 63) != 0 && waiterId != 0 && threadState(waiterId) == 'S')
           && !patience.hasExpired())
        QThread::msleep(1);
    const bool asleep = !patience.hasExpired();
    if (asleep)
        before();
    release(&semaphore, 2);
    if (asleep)
        after();
    waiter.join();
    return asleep;
}

// The writes of one release to the word, counted by a hardware watch; -1, with the reason,
// where the watch is unusable, -2 on failure.
long long watchedWritesOfRelease(ReleaseFunction release, QString* why)
{
    // Some virtual machines open the watch but never fire it: it must count writes of ours
    // first.
    const int kProbeWrites = 100;
    volatile quint64 probe = 0;
    WriteWatch probeWatch(const_cast<const quint64*>(&probe));
    if (probeWatch.error() != 0) {
        *why = QStringLiteral("no hardware write watch here: %1").arg(QString::fromLocal8Bit(strerror(probeWatch.error())));
        return -1;
    }
    probeWatch.start();
    for (int i = 1; i <= kProbeWrites; ++i)
        probe = quint64(i);
    const long long probed = probeWatch.stop();
    if (probed != kProbeWrites) {
        *why = QStringLiteral("the hardware write watch counts %1 of %2 writes made to test it").arg(probed).arg(kProbeWrites);
        return -1;
    }

    QSemaphore semaphore(0);
    WriteWatch watch(&semaphore);
    if (watch.error() != 0) {
        *why = QStringLiteral("the hardware write watch is refused for the word: %1").arg(QString::fromLocal8Bit(strerror(watch.error())));
        return -2;
    }
    long long writes = -2;
    if (!releaseToSleepingWaiter(semaphore, release, [&] { watch.start(); }, [&] { writes = watch.stop(); })) {
        *why = QStringLiteral("the waiter never went to sleep");
        return -2;
    }
    if (writes < 0)
        *why = QStringLiteral("the hardware write watch could not be read");
    return writes;
}

// What the traced child tells its parent before it stops itself.
struct TracedRelease {
    quint64 word = 0;
    int asleep = 0;
    int refused = 0; // the errno of PTRACE_TRACEME
};

// The child's part: calls `release` with a waiter asleep, traced from the moment it stops
// itself right before the call. Only this thread is traced; the waiter runs free.
[[noreturn]] void releaseUnderTrace(ReleaseFunction release, int pipe, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(3);
    TracedRelease told;
    QSemaphore semaphore(0);
    const bool asleep = releaseToSleepingWaiter(semaphore, release, [&] {
        told.word = quint64(quintptr(&semaphore));
        told.asleep = 1;
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            told.refused = errno;
        if (::write(pipe, &told, sizeof told) != ssize_t(sizeof told) || told.refused != 0)
            ::_exit(2);
        ::raise(SIGSTOP);
    }, [] {});
    if (!asleep && ::write(pipe, &told, sizeof told) != ssize_t(sizeof told))
        ::_exit(2);
    ::_exit(asleep ? 0 : 1);
}

// A forked child, killed and reaped however the test leaves it.
class ForkedChild
{
public:
    explicit ForkedChild(pid_t pid) : m_pid(pid) {}
    ~ForkedChild()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // Its next stop or its end, by the deadline at the latest. A stop after one step comes
    // at once, so this spins rather than sleeps.
    bool wait(const QDeadlineTimer& deadline, int* status)
    {
        for (;;) {
            const pid_t got = ::waitpid(m_pid, status, WNOHANG);
            if (got == m_pid) {
                if (!WIFSTOPPED(*status))
                    m_pid = -1; // reaped
                return true;
            }
            if (got < 0 && errno == ECHILD)
                m_pid = -1;
            if ((got < 0 && errno != EINTR) || deadline.hasExpired())
                return false;
            ::sched_yield();
        }
    }

private:
    pid_t m_pid;
};

// The changes of the word by one release, seen by single-stepping the releasing thread in
// a forked child and reading the word after every instruction, up to the wake's system call;
// -1, with the reason, where tracing is refused, -2 on failure.
long long steppedChangesOfRelease(ReleaseFunction release, QString* why)
{
#if !defined(__x86_64__)
    Q_UNUSED(release);
    *why = QStringLiteral("stepping reads the registers of x86-64 only");
    return -1;
#else
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *why = QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return -2;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        releaseUnderTrace(release, fds[1], parent);
    }
    ::close(fds[1]);
    const auto closeReader = qScopeGuard([&] { ::close(fds[0]); });
    if (pid < 0) {
        *why = QStringLiteral("no fork: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return -2;
    }
    ForkedChild child(pid);
    const QDeadlineTimer deadline(30000);
    auto failed = [why](const QString& what) {
        *why = what;
        return -2LL;
    };

    TracedRelease told;
    pollfd readable = {fds[0], POLLIN, 0};
    int ready;
    while ((ready = ::poll(&readable, 1, int(qMax<qint64>(0, deadline.remainingTime())))) < 0 && errno == EINTR) {
    }
    if (ready != 1 || ::read(fds[0], &told, sizeof told) != ssize_t(sizeof told))
        return failed(QStringLiteral("the child said nothing"));
    if (told.refused != 0) {
        *why = QStringLiteral("ptrace is refused here: %1").arg(QString::fromLocal8Bit(strerror(told.refused)));
        return -1;
    }
    if (told.asleep == 0)
        return failed(QStringLiteral("the waiter never went to sleep"));

    int status = 0;
    if (!child.wait(deadline, &status) || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP)
        return failed(QStringLiteral("the child did not stop itself (status %1)").arg(status));
    auto peekWord = [&](long* value) {
        errno = 0;
        *value = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(told.word), nullptr);
        return errno == 0;
    };
    long word = 0;
    if (!peekWord(&word))
        return failed(QStringLiteral("the word cannot be read: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    long long changes = 0;
    for (;;) {
        user_regs_struct regs;
        if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0)
            return failed(QStringLiteral("no registers: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        errno = 0;
        const long code = ::ptrace(PTRACE_PEEKTEXT, pid, reinterpret_cast<void*>(regs.rip), nullptr);
        if (errno != 0)
            return failed(QStringLiteral("no code at %1").arg(regs.rip, 0, 16));
        // The wake: `syscall` (0f 05) of SYS_futex on the word. raise()'s own calls on the
        // way out of the stop are other system calls.
        if ((code & 0xffff) == 0x050f && regs.rax == SYS_futex && regs.rdi - told.word < 8)
            break;
        if (::ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr) != 0)
            return failed(QStringLiteral("no step: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        if (!child.wait(deadline, &status) || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP)
            return failed(QStringLiteral("the step did not end in a trap (status %1)").arg(status));
        long now = 0;
        if (!peekWord(&now))
            return failed(QStringLiteral("the word cannot be read"));
        changes += now != word;
        word = now;
    }
    if (::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) != 0)
        return failed(QStringLiteral("no detach: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    if (!child.wait(deadline, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failed(QStringLiteral("the child did not end well (status %1)").arg(status));
    return changes;
#endif
}

} // namespace

class TestSemaphoreRelease : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#if QT_VERSION < QT_VERSION_CHECK(5, 15, 0) || QT_VERSION >= QT_VERSION_CHECK(5, 16, 0) || QT_POINTER_SIZE != 8
        QSKIP("this toolkit's semaphore is left as it is");
#endif
        QVERIFY2(fileOf(coreLibraryRelease()).contains(QLatin1String("libQt5Core")),
                 qPrintable(fileOf(coreLibraryRelease())));
    }

    // What the dynamic linker binds the GUI library's calls to, as it says when it resolves
    // every symbol of an executable without running it (as "ldd -r" does).
    void theToolkitBindsToOurs_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::newRow("the program") << QStringLiteral(QUORVEL_ASSISTANT_PATH);
        QTest::newRow("this test") << QCoreApplication::applicationFilePath();
    }
    void theToolkitBindsToOurs()
    {
        QFETCH(QString, executable);
        ChildProcess linker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        env.insert(QStringLiteral("LD_WARN"), QStringLiteral("1"));
        env.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("bindings"));
        linker.setProcessEnvironment(env);
        linker.start(executable, QStringList());
        QVERIFY(linker.waitForFinished(30000));
        const QByteArray symbol = QByteArray(": normal symbol `") + kRelease + '\'';
        QByteArrayList bindings;
        for (const QByteArray& line : linker.readAllStandardError().split('\n')) {
            if (line.contains(symbol))
                bindings << line.mid(line.indexOf("binding file ")).trimmed();
        }
        QVERIFY2(std::any_of(bindings.begin(), bindings.end(),
                             [](const QByteArray& line) { return line.contains("/libQt5Gui.so.5 "); }),
                 bindings.join('\n').constData());
        const QByteArray ours = " to " + QFile::encodeName(executable) + " [0]:";
        for (const QByteArray& line : bindings)
            QVERIFY2(line.contains(ours), line.constData());
    }

    void releaseWritesTheWordOnce()
    {
        const ReleaseFunction ours = globalRelease();
        const ReleaseFunction library = coreLibraryRelease();
        // A first call of each binds what it calls lazily, so no counting sees the binding.
        for (ReleaseFunction release : {ours, library}) {
            QSemaphore semaphore(0);
            QVERIFY(releaseToSleepingWaiter(semaphore, release, [] {}, [] {}));
        }
        struct Way {
            const char* name;
            long long (*count)(ReleaseFunction, QString*);
        };
        const Way ways[] = {{"a hardware write watch", watchedWritesOfRelease},
                            {"single-stepping", steppedChangesOfRelease}};
        QStringList unusable;
        QStringList faults;
        for (const Way& way : ways) {
            QString why;
            const long long byOurs = way.count(ours, &why);
            if (byOurs == -1) {
                unusable << why;
                continue;
            }
            const long long byLibrary = byOurs < 0 ? -2 : way.count(library, &why);
            if (byLibrary < 0) {
                faults << QStringLiteral("%1: %2").arg(QLatin1String(way.name), why);
                continue;
            }
            qInfo("writes to the word by one release, counted by %s: %lld through the global lookup, "
                  "%lld by the core library's own function", way.name, byOurs, byLibrary);
            if (byLibrary < 1) // else nothing is measured
                faults << QStringLiteral("%1 sees no write of the core library's function").arg(QLatin1String(way.name));
            else if (byOurs != 1)
                faults << QStringLiteral("%1 counts %2 writes through the global lookup").arg(QLatin1String(way.name)).arg(byOurs);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        if (unusable.size() == int(sizeof ways / sizeof ways[0]))
            QSKIP(qPrintable(unusable.join(QLatin1String("; "))));
    }

    // Producers hand out tokens in small batches; consumers take them one at a time, several
    // at a time, and with timed tries of either. Every token is taken in the end only if no
    // waiter was left asleep with tokens free.
    void noWakeUpIsLost()
    {
        const int kConsumers = 4;
        const int kEach = 4000; // tokens each consumer takes
        const int kProducers = 2;
        // Left behind, with its threads, if a waiter never wakes.
        struct Run {
            QSemaphore tokens{0};
            std::atomic<int> done{0};
        };
        auto* run = new Run;
        std::vector<std::thread> threads;
        for (int consumer = 0; consumer < kConsumers; ++consumer) {
            threads.emplace_back([run, consumer] {
                for (int left = kEach, round = 0; left > 0; ++round) {
                    const int want = qMin(left, consumer % 2 == 0 ? 1 : 1 + round % 3);
                    if (consumer < 2) {
                        run->tokens.acquire(want);
                    } else {
                        while (!run->tokens.tryAcquire(want, 1 + round % 3)) {
                        }
                    }
                    left -= want;
                }
                ++run->done;
            });
        }
        for (int producer = 0; producer < kProducers; ++producer) {
            threads.emplace_back([run, producer] {
                for (int left = kConsumers * kEach / kProducers, round = producer; left > 0; ++round) {
                    const int batch = qMin(left, 1 + round % 4);
                    run->tokens.release(batch);
                    left -= batch;
                    if (round % 64 == 0)
                        std::this_thread::yield();
                }
            });
        }
        QDeadlineTimer patience(60000);
        while (run->done < kConsumers && !patience.hasExpired())
            QThread::msleep(10);
        const int finished = run->done;
        for (std::thread& thread : threads)
            finished == kConsumers ? thread.join() : thread.detach();
        QCOMPARE(finished, kConsumers);
        QCOMPARE(run->tokens.available(), 0);
        delete run;
    }

    // The GUI library's conversions of large images hand their segments to pool threads and
    // wait on such a semaphore; with this function in their place they come out whole.
    void largeImageConversionsEnd()
    {
        QImage image(512, 512, QImage::Format_ARGB32); // 1 MiB: split over the pool
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgba(x % 256, y % 256, (x + y) % 256, 255);
        }
        for (int round = 0; round < 50; ++round) {
            const QImage converted = image.convertToFormat(QImage::Format_RGB888);
            QCOMPARE(converted.pixel(511, 300), image.pixel(511, 300));
            QCOMPARE(converted.pixel(17, 0), image.pixel(17, 0));
        }
    }
};

QTEST_GUILESS_MAIN(TestSemaphoreRelease)
#include "tst_semaphore_release.moc"
