// QSemaphore::release(int) as the toolkit's libraries reach it from an executable of ours:
// one write to the semaphore's word, so that a waiter that returns with its tokens leaves
// nothing behind that writes to it later, and no waiter left asleep.
#include <QImage>
#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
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
char threadState(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 ? text.at(end + 2) : '?';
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

// How often `release` writes the word of a semaphore while a thread sleeps waiting for two
// of its tokens; -1, with the reason, where the system sets no watch.
long long writesOfRelease(ReleaseFunction release, QString* refused)
{
    QSemaphore semaphore(0);
    WriteWatch watch(&semaphore);
    if (watch.error() != 0) {
        *refused = QStringLiteral("no hardware write watch here: %1").arg(QString::fromLocal8Bit(strerror(watch.error())));
        return -1;
    }
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId = pid_t(::syscall(SYS_gettid));
        semaphore.acquire(2);
    });
    // A waiter for more than one token has set bit 63 and then sleeps on the futex; while it
    // sleeps, only the release writes the word.
    QDeadlineTimer patience(30000);
    while (!((wordOf(&semaphore) >> 63) != 0 && waiterId != 0 && threadState(waiterId) == 'S')
           && !patience.hasExpired())
        QThread::msleep(1);
    const bool asleep = !patience.hasExpired();
    watch.start();
    release(&semaphore, 2);
    const long long writes = watch.stop();
    waiter.join();
    if (!asleep) {
        *refused = QStringLiteral("the waiter never went to sleep");
        return -2;
    }
    return writes;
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
        QProcess linker;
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
        QString refused;
        const long long ours = writesOfRelease(globalRelease(), &refused);
        if (ours == -1)
            QSKIP(qPrintable(refused));
        QVERIFY2(ours >= 0, qPrintable(refused));
        const long long library = writesOfRelease(coreLibraryRelease(), &refused);
        qInfo("writes to the word by one release: %lld through the global lookup, %lld by the core "
              "library's own function", ours, library);
        QVERIFY2(library >= 1, "the watch sees no write at all"); // else nothing below is measured
        QCOMPARE(ours, 1LL);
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
