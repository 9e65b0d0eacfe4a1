#include "ui/app_globals.h"
#include "ui/sleep_with_events.h"
#include "app/startup.h"
#include "platform/lock_file.h"
#include "tests/support/file_content.h"
#include "tests/support/odd_entries.h"
#include "tests/support/other_users.h"
#include "tests/support/temp_dir.h"

#include <QLockFile>
#include <QSysInfo>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Every removal of a name in this process passes here, the toolkit's own included, so that a
// test can hold one at the moment it is about to happen.
namespace {
std::atomic<void (*)(const char*)> g_beforeRemoval{nullptr};
}

extern "C" int unlink(const char* path)
{
    if (const auto hook = g_beforeRemoval.load())
        hook(path);
    return int(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

// So do the sleeps of every wait, the toolkit's own included: whether a thread waited is
// told by its count, without a clock.
namespace {
thread_local int t_sleeps = 0;
}

extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining)
{
    ++t_sleeps;
    return int(syscall(SYS_nanosleep, request, remaining));
}

Q_DECLARE_METATYPE(InstanceSearch)

namespace QTest {
template <>
char* toString(const InstanceSearch& found)
{
    static const char* const kNames[] = {"Running",      "ThisInstance", "HeldNoWindow",
                                         "LockBlocked",  "GuardBlocked", "LockUnreadable"};
    return qstrdup(kNames[int(found)]);
}
} // namespace QTest

namespace {

// Sets environment variables for its lifetime (an empty value unsets one).
class ScopedEnvironment
{
public:
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
            it->second.isNull() ? qunsetenv(it->first) : qputenv(it->first, it->second);
    }
    void set(const char* name, const QString& value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        value.isEmpty() ? qunsetenv(name) : qputenv(name, QFile::encodeName(value));
    }

private:
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// A folder of the test's own (kind "own"), one open to others ("open"), another user's
// ("foreign", root only), a file in its place ("file") or nothing ("missing").
bool makeFolder(const QString& path, const QString& kind)
{
    if (kind == QLatin1String("missing"))
        return true;
    if (kind == QLatin1String("file"))
        return writeContent(path, "x");
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && chmod(name.constData(), kind == QLatin1String("open") ? 0755 : 0700) == 0
           && (kind != QLatin1String("foreign") || chown(name.constData(), 65534, 65534) == 0);
}

// Three parties to the lock at one path: an instance that ends, a start that found the lock
// held, and a third start that comes in while the other two are at it.
struct LockRace {
    QByteArray path;
    QLockFile ending, start, third;
    std::thread::id endingThread, startThread;
    std::thread starting;
    std::mutex mutex;
    std::condition_variable changed;
    bool endingHeld = false, startAtRemoval = false, startDone = false, endingDone = false;
    bool thirdLooked = false;
    InstanceSearch thirdResult = InstanceSearch::Running;

    explicit LockRace(const QString& lockPath)
        : path(QFile::encodeName(lockPath)), ending(lockPath), start(lockPath), third(lockPath)
    {
    }

    static InstanceSearch look(QLockFile* lock, const QString& path)
    {
        platform::NativeWindow window = 0;
        return FindRunningInstance(lock, path, QStringLiteral("Quorvel lock test"), 0, &window);
    }
    template <typename Done>
    void waitFor(std::unique_lock<std::mutex>& lock, Done done)
    {
        changed.wait_for(lock, std::chrono::seconds(5), done);
    }
};
std::atomic<LockRace*> g_race{nullptr};

// The order to force: the ending instance has closed its file but not yet removed its name;
// a start checks that nobody holds the file and is about to remove it; the ending instance
// removes the name; a third start makes its lock file there; the start removes the name.
void forceRaceOrder(const char* path)
{
    LockRace* race = g_race.load();
    if (race == nullptr || race->path != path)
        return;
    std::unique_lock<std::mutex> lock(race->mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (self == race->endingThread && !race->endingHeld) {
        race->endingHeld = true;
        race->starting = std::thread([race] {
            {
                const std::lock_guard<std::mutex> started(race->mutex);
                race->startThread = std::this_thread::get_id();
            }
            LockRace::look(&race->start, QFile::decodeName(race->path));
            const std::lock_guard<std::mutex> done(race->mutex);
            race->startDone = true;
            race->changed.notify_all();
        });
        race->waitFor(lock, [race] { return race->startAtRemoval || race->startDone; });
    } else if (self == race->startThread && !race->startAtRemoval) {
        race->startAtRemoval = true;
        race->changed.notify_all();
        race->waitFor(lock, [race] { return race->endingDone; });
        lock.unlock();
        race->thirdResult = LockRace::look(&race->third, QFile::decodeName(race->path));
        race->thirdLooked = true;
    }
}

// What a start that can't run as the instance says, made in a thread of its own with this
// thread's rights. Should that wait on what is at the lock's place, the test opens it for
// writing, which lets a reader go, and tells.
QString whatStartSays(InstanceSearch found, const QString& path, bool* atOnce)
{
    std::future<QString> text = std::async(std::launch::async, [found, path] {
        switch (found) {
        case InstanceSearch::HeldNoWindow:
            return InstanceLockHeldText(path);
        case InstanceSearch::LockBlocked:
            return InstanceLockBlockedText(path);
        case InstanceSearch::GuardBlocked:
            return InstanceLockGuardBlockedText(path);
        case InstanceSearch::LockUnreadable:
            return InstanceLockUnreadableText(path);
        case InstanceSearch::Running:
        case InstanceSearch::ThisInstance:
            break;
        }
        return QString();
    });
    *atOnce = text.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!*atOnce) {
        const int writer = open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    return text.get();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void trimSpaces_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("trimmed");
        QTest::newRow("day with padding") << QByteArray("  4 ") << QByteArray("4");
        QTest::newRow("blanks only") << QByteArray("   ") << QByteArray("");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("control bytes count as blanks") << QByteArray("\t\r\n12\x01") << QByteArray("12");
        QTest::newRow("inner blanks kept") << QByteArray(" a b ") << QByteArray("a b");
        QTest::newRow("bytes above 127 are not blanks") << QByteArray("\xc3\xa9 ") << QByteArray("\xc3\xa9");
    }
    void trimSpaces()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, trimmed);
        char buffer[32] = {};
        std::memcpy(buffer, text.constData(), size_t(text.size()));
        TrimSpaces(buffer);
        QCOMPARE(QByteArray(buffer), trimmed);
    }

    void versionText_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("one-digit day") << QByteArray("Dec  4 2020") << QByteArray("2.20.12.04-D");
        QTest::newRow("two-digit day") << QByteArray("Jan 15 2021") << QByteArray("2.21.01.15-D");
        QTest::newRow("last month name") << QByteArray("Sep 30 2026") << QByteArray("2.26.09.30-D");
    }
    void versionText()
    {
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, version);
        std::memset(g_versionText, 'x', sizeof g_versionText);
        SetVersionText(date.constData());
        QCOMPARE(QByteArray(g_versionText), version);
        QCOMPARE(g_versionText[sizeof g_versionText - 1], '\0');
    }

    void buildDateOfThisBuildParses()
    {
        int year = 0, month = 0, day = 0;
        ParseBuildDate(__DATE__, year, month, day);
        QVERIFY(year >= 20 && year < 100);
        QVERIFY(month >= 1 && month <= 12);
        QVERIFY(day >= 1 && day <= 31);
    }

    void sleepWithEventsKeepsHandlingEvents()
    {
        bool fired = false;
        QTimer::singleShot(50, [&fired] { fired = true; });
        QElapsedTimer timer;
        timer.start();
        sleepWithEvents(400);
        QVERIFY(fired);
        QVERIFY(timer.elapsed() >= 350);

        fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        sleepWithEvents(0); // returns without handling anything
        QVERIFY(!fired);
    }

    // One instance per title and X display: two spellings of one display share a lock.
    void instanceLockPath_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("otherDisplay");
        QTest::addColumn<QString>("otherTitle");
        QTest::addColumn<bool>("same");
        const QString english = QStringLiteral("Quorvel assistant");
        QTest::newRow("screen number") << ":0" << ":0.0" << english << true;
        QTest::newRow("host and screen") << "localhost:10.0" << "localhost:10" << english << true;
        QTest::newRow("other display") << ":0" << ":1" << english << false;
        QTest::newRow("other host") << "a:0" << "b:0" << english << false;
        QTest::newRow("other title") << ":0" << ":0" << "Quorvel助手" << false;
        // The X library reaches all of these through the local socket of display 164.
        QTest::newRow("local socket named") << ":164" << "unix:164" << english << true;
        QTest::newRow("local socket named, with screen") << "unix:164.0" << ":164" << english << true;
        QTest::newRow("local socket as protocol") << "unix/:164" << ":164" << english << true;
        QTest::newRow("local socket as protocol, with host") << "unix/myhost:164" << "unix:164" << english << true;
        // Over TCP, localhost may be another server, an ssh-forwarded one.
        QTest::newRow("localhost is TCP") << "localhost:164" << ":164" << english << false;
        QTest::newRow("TCP as protocol") << "tcp/localhost:164" << "localhost:164" << english << true;
    }
    void instanceLockPath()
    {
        QFETCH(QString, display);
        QFETCH(QString, otherDisplay);
        QFETCH(QString, otherTitle);
        QFETCH(bool, same);
        const ScopedWorkingDir here;
        ScopedEnvironment env;
        env.set("XDG_RUNTIME_DIR", here.path()); // made with mode 700
        env.set("DISPLAY", display);
        const QString path = InstanceLockPath(QStringLiteral("Quorvel assistant"));
        env.set("DISPLAY", otherDisplay);
        const QString otherPath = InstanceLockPath(otherTitle);
        QVERIFY(path.startsWith(here.path()));
        QCOMPARE(path == otherPath, same);
    }

    // Where the lock lives: always a folder of the user's own, never the working folder.
    void instanceLockFolder_data()
    {
        QTest::addColumn<QString>("runtime");  // XDG_RUNTIME_DIR: "unset", or what is there
        QTest::addColumn<QString>("fallback"); // what is where the toolkit falls back to
        QTest::addColumn<QString>("cache");    // what is where the cache folder is
        QTest::addColumn<QString>("temp");     // what is at the program's folder in TMPDIR
        QTest::addColumn<QString>("expected"); // runtime, fallback, cache, temp or none
        QTest::newRow("runtime folder") << "own" << "file" << "missing" << "missing" << "runtime";
        QTest::newRow("runtime folder missing, made") << "missing" << "file" << "missing" << "missing" << "runtime";
        QTest::newRow("runtime folder open to others") << "open" << "file" << "missing" << "missing" << "cache";
        QTest::newRow("runtime folder another user's") << "foreign" << "file" << "missing" << "missing" << "cache";
        QTest::newRow("no runtime folder") << "unset" << "missing" << "missing" << "missing" << "fallback";
        QTest::newRow("no runtime folder, fallback a file") << "unset" << "file" << "missing" << "missing" << "cache";
        QTest::newRow("no runtime folder, fallback another user's") << "unset" << "foreign" << "missing" << "missing" << "cache";
        QTest::newRow("no runtime folder, cache folder open to others") << "unset" << "file" << "open" << "missing" << "cache";
        QTest::newRow("no runtime folder, no cache folder") << "unset" << "file" << "file" << "missing" << "temp";
        QTest::newRow("no runtime folder, no cache folder, temp another user's") << "unset" << "file" << "file" << "foreign" << "none";
    }
    void instanceLockFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, cache);
        QFETCH(QString, temp);
        QFETCH(QString, expected);
        const ScopedWorkingDir here;
        QVERIFY(writeContent(here.filePath(QStringLiteral("probe")), ""));
        const QString user = QFileInfo(here.filePath(QStringLiteral("probe"))).owner();
        const QString folders[] = {
            here.filePath(QStringLiteral("run")),
            here.filePath(QStringLiteral("tmp/runtime-") + user),
            here.filePath(QStringLiteral("cache/quorvel-assistant")),
            here.filePath(QStringLiteral("tmp/quorvel-assistant-%1").arg(platform::userId())),
        };
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("tmp"))));
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("cache"))));
        const QString kinds[] = {runtime == "unset" ? "missing" : runtime, fallback, cache, temp};
        for (int i = 0; i < 4; ++i) {
            if (!makeFolder(folders[i], kinds[i]))
                QSKIP("only root can give a folder to another user");
        }
        ScopedEnvironment env;
        env.set("XDG_RUNTIME_DIR", runtime == "unset" ? QString() : folders[0]);
        env.set("TMPDIR", here.filePath(QStringLiteral("tmp")));
        env.set("XDG_CACHE_HOME", here.filePath(QStringLiteral("cache")));
        const QStringList names = {"runtime", "fallback", "cache", "temp"};

        const QString path = InstanceLockPath(QStringLiteral("Quorvel assistant"));
        if (expected == "none") {
            QVERIFY2(path.isEmpty(), qPrintable(path));
            return;
        }
        const QString folder = folders[names.indexOf(expected)];
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(folder).ownerId(), platform::userId());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
        // Two starts agree on it.
        QCOMPARE(InstanceLockPath(QStringLiteral("Quorvel assistant")), path);
    }

    // What a start does with the lock file it finds: one that names no live holder is taken
    // over at once; one whose holder runs is left to it, and the start that gives up names
    // the file. What is no lock file is no lock: a link goes (its target stays as it was),
    // and so do a pipe and a socket, which nothing may open, and the lock is taken; a folder
    // stays and the start says at once what blocks it. The same holds at the guard's place,
    // which the toolkit reads as soon as a lock names a process that has ended; a folder
    // there matters only to a start that must take a lock over. A file the start can't open
    // is taken over too when nobody holds it, which the user's own always tells and another
    // user's where the system lists every process's locks; else the start says so at once.
    // Whatever the start finds, what it says afterwards never waits on what is there.
    // "%pid", "%app" and "%host" stand for this process's own; "%own" is the record the
    // holder wrote.
    void lockFileFound_data()
    {
        QTest::addColumn<QString>("place");      // what is at the lock's path
        QTest::addColumn<QByteArray>("content"); // left in the file (or the link's target)
        QTest::addColumn<bool>("held");          // by a holder that runs
        QTest::addColumn<QString>("guard");      // what is at the guard's path
        QTest::addColumn<InstanceSearch>("result");
        const QByteArray ended("999999999\nquorvel-assistant\n%host\n");
        const InstanceSearch runs = InstanceSearch::ThisInstance;
        const InstanceSearch gaveUp = InstanceSearch::HeldNoWindow;
        const InstanceSearch blocked = InstanceSearch::LockBlocked;
        const InstanceSearch guardBlocked = InstanceSearch::GuardBlocked;
        QTest::newRow("empty file") << "file" << QByteArray() << false << "" << runs;
        QTest::newRow("garbage") << "file" << QByteArray("\x7f\x45\x4c\x46\x02\x01 garbage") << false << "" << runs;
        QTest::newRow("record cut short") << "file" << QByteArray("1") << false << "" << runs;
        QTest::newRow("record of an ended process") << "file" << ended << false << "" << runs;
        QTest::newRow("record of another host name") << "file" << QByteArray("%pid\n%app\nrenamed-host\n") << false << "" << runs;
        QTest::newRow("record naming a running process, not held") << "file" << QByteArray("%pid\n%app\n%host\n") << false << "" << runs;
        QTest::newRow("held, with its record") << "file" << QByteArray("%own") << true << "" << gaveUp;
        QTest::newRow("held, empty") << "file" << QByteArray() << true << "" << gaveUp;
        QTest::newRow("held, garbage") << "file" << QByteArray("garbage") << true << "" << gaveUp;
        QTest::newRow("unreadable, the user's own (mode 000)") << "unreadable file" << ended << false << "" << runs;
        QTest::newRow("unreadable, the user's own, held") << "unreadable file" << QByteArray("%own") << true << "" << gaveUp;
        QTest::newRow("unreadable, another user's (mode 600)") << "another user's file" << ended << false << "" << runs;
        QTest::newRow("unreadable, another user's, held") << "another user's file" << QByteArray("%own") << true << "" << gaveUp;
        QTest::newRow("a dangling link") << "dangling link" << QByteArray() << false << "" << runs;
        QTest::newRow("a link to a file of the user's")
            << "link" << QByteArray("the user's own notes, kept as they are\n") << false << "" << runs;
        QTest::newRow("a link to a file holding a live record")
            << "link" << QByteArray("%pid\n%app\n%host\n") << false << "" << runs;
        QTest::newRow("a pipe") << "pipe" << QByteArray() << false << "" << runs;
        QTest::newRow("a pipe, its folder kept busy past the wait") << "pipe, folder busy" << QByteArray() << false << "" << gaveUp;
        QTest::newRow("a link to a pipe") << "link to a pipe" << QByteArray() << false << "" << runs;
        QTest::newRow("a link to a device") << "link to a device" << QByteArray() << false << "" << runs;
        QTest::newRow("a socket") << "socket" << QByteArray() << false << "" << runs;
        QTest::newRow("a folder") << "folder" << QByteArray() << false << "" << blocked;
        QTest::newRow("guard: a pipe, lock of an ended process") << "file" << ended << false << "pipe" << runs;
        QTest::newRow("guard: a link to a pipe, lock of an ended process")
            << "file" << ended << false << "link to a pipe" << runs;
        QTest::newRow("guard: a dangling link, lock of an ended process")
            << "file" << ended << false << "dangling link" << runs;
        QTest::newRow("guard: a dangling link, empty lock") << "file" << QByteArray() << false << "dangling link" << runs;
        QTest::newRow("guard: a folder, lock of an ended process") << "file" << ended << false << "folder" << guardBlocked;
        QTest::newRow("guard: a folder, empty lock") << "file" << QByteArray() << false << "folder" << guardBlocked;
        QTest::newRow("guard: a folder, no lock file") << "none" << QByteArray() << false << "folder" << runs;
        QTest::newRow("guard: a folder, lock held") << "file" << QByteArray("%own") << true << "folder" << gaveUp;
    }
    void lockFileFound()
    {
        QFETCH(QString, place);
        QFETCH(QByteArray, content);
        QFETCH(bool, held);
        QFETCH(QString, guard);
        QFETCH(InstanceSearch, result);
        const ScopedWorkingDir here;
        const QString path = here.filePath(QStringLiteral("instance.lock"));
        const QString guardPath = path + QStringLiteral(".rmlock");
        const QString target = here.filePath(QStringLiteral("notes.txt"));
        const QString guardTarget = here.filePath(QStringLiteral("guard-target"));
        content.replace("%pid", QByteArray::number(QCoreApplication::applicationPid()))
            .replace("%app", QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8())
            .replace("%host", QSysInfo::machineHostName().toUtf8());
        std::unique_ptr<QLockFile> holder;
        if (held) {
            holder = std::make_unique<QLockFile>(path);
            QVERIFY(holder->tryLock(0));
        }
        const bool keepRecord = content == "%own";
        const bool ownUnreadable = place == QLatin1String("unreadable file");
        const bool othersUnreadable = place == QLatin1String("another user's file");
        const bool isFile = place == QLatin1String("file") || ownUnreadable || othersUnreadable;
        if (isFile && !keepRecord)
            QVERIFY(writeContent(path, content));
        if (isFile)
            QVERIFY(setChangedAgo(path, 3600)); // left by a crash or a power cut an hour ago
        else if (place == QLatin1String("pipe, folder busy"))
            QVERIFY(placeOddEntry(path, QStringLiteral("pipe")));
        else if (place != QLatin1String("none"))
            QVERIFY(placeOddEntry(path, place, target, content));
        if (!guard.isEmpty())
            QVERIFY(placeOddEntry(guardPath, guard, guardTarget, QByteArray()));
        if (ownUnreadable)
            QCOMPARE(chmod(QFile::encodeName(path).constData(), 0), 0);
        if (othersUnreadable && !giveToAnotherUser(path, 0600))
            QSKIP("only root can give a file to another user");
        // Where the system shows only some processes' locks, nothing tells that nobody holds
        // another user's file.
        if (othersUnreadable && !lockTableShowsEveryone())
            result = InstanceSearch::LockUnreadable;
        // The folder's own lock, which removers of what is no lock file take turns on.
        const int folder = open(QFile::encodeName(here.path()).constData(), O_RDONLY | O_DIRECTORY);
        if (place == QLatin1String("pipe, folder busy"))
            QCOMPARE(flock(folder, LOCK_EX | LOCK_NB), 0);
        const auto freeFolder = qScopeGuard([folder] { close(folder); });
        const QByteArray contentBefore = isFile ? contentOf(path) : QByteArray();
        const int modeBefore = modeOf(path);

        // The start meets the files as their modes have it, root as well.
        QLockFile lock(path);
        platform::NativeWindow window = 1;
        InstanceSearch found = InstanceSearch::Running;
        QString said;
        bool saidAtOnce = true;
        int sleeps = 0;
        {
            const OwnerRightsOnly asAnyUser;
            const int sleepsBefore = t_sleeps;
            found = FindRunningInstance(&lock, path, QStringLiteral("Quorvel lock test"),
                                        result == InstanceSearch::HeldNoWindow ? 500 : 20000, &window);
            sleeps = t_sleeps - sleepsBefore;
            said = whatStartSays(found, path, &saidAtOnce);
        }
        QCOMPARE(window, platform::NativeWindow(0));
        QCOMPARE(found, result);
        QCOMPARE(lock.isLocked(), result == InstanceSearch::ThisInstance);
        // Only a start that finds the lock held waits for the holder's window.
        if (result != InstanceSearch::HeldNoWindow)
            QCOMPARE(sleeps, 0);
        QVERIFY2(saidAtOnce, "what the start says waited on what is at the lock's place");
        // What is no lock at the guard's place is gone, a folder is left whole.
        if (guard == QLatin1String("folder"))
            QCOMPARE(contentOf(guardPath + QStringLiteral("/inside")), QByteArray("inside"));
        else
            QVERIFY(!isThere(guardPath));
        // Links are removed, never what they lead to.
        if (place == QLatin1String("link"))
            QCOMPARE(contentOf(target), content);
        if (place == QLatin1String("link to a pipe"))
            QVERIFY(isPipe(target));
        if (guard == QLatin1String("link to a pipe"))
            QVERIFY(isPipe(guardTarget));
        qint64 pid = 0;
        QString host, program;
        if (result == InstanceSearch::ThisInstance) {
            QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
            QVERIFY(lock.getLockInfo(&pid, &host, &program));
            QCOMPARE(pid, QCoreApplication::applicationPid());
            return;
        }
        if (result == InstanceSearch::LockBlocked) {
            // Not the wait for a window's answer; the folder is left whole.
            QCOMPARE(contentOf(path + QStringLiteral("/inside")), QByteArray("inside"));
            QVERIFY2(said.contains(QLatin1Char('"') + path + QLatin1Char('"'))
                         && said.contains(QStringLiteral("a folder is in its place")),
                     qPrintable(said));
            QVERIFY(!said.contains(QStringLiteral("holds its lock")));
            return;
        }
        if (result == InstanceSearch::GuardBlocked) {
            // The lock nobody holds stays for the next start, once the guard's place is free.
            QCOMPARE(contentOf(path), content);
            QVERIFY2(said.contains(QLatin1Char('"') + path + QLatin1Char('"'))
                         && said.contains(QStringLiteral("a folder is in the place of its guard \"")
                                          + guardPath + QLatin1Char('"'))
                         && said.contains(QStringLiteral("Remove or rename it")),
                     qPrintable(said));
            QVERIFY(!said.contains(QStringLiteral("holds its lock")));
            QVERIFY(QDir(guardPath).removeRecursively());
            QCOMPARE(FindRunningInstance(&lock, path, QStringLiteral("Quorvel lock test"), 0, &window),
                     InstanceSearch::ThisInstance);
            QVERIFY(lock.isLocked());
            return;
        }
        if (result == InstanceSearch::LockUnreadable) {
            // The file stays as it was; the start says why, whose it is and what to do.
            QCOMPARE(contentOf(path), contentBefore);
            QCOMPARE(modeOf(path), modeBefore);
            QVERIFY2(said.contains(QLatin1Char('"') + path + QStringLiteral("\" can't be read: ")
                                   + QString::fromLocal8Bit(std::strerror(EACCES)))
                         && said.contains(QLatin1Char('"') + QFileInfo(path).owner() + QLatin1Char('"'))
                         && said.contains(QStringLiteral("remove the file")),
                     qPrintable(said));
            QVERIFY(!said.contains(QStringLiteral("holds its lock")));
            if (holder)
                holder->unlock();
            return;
        }
        QVERIFY2(said.startsWith(
                     QStringLiteral("Another start of the program holds its lock but showed no window.")),
                 qPrintable(said));
        QVERIFY2(said.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(said));
        const qint64 self = QCoreApplication::applicationPid();
        // The record is named where the start can read it.
        const bool readable = !ownUnreadable && !othersUnreadable;
        QCOMPARE(said.contains(QStringLiteral("process %1").arg(self)), keepRecord && readable);
        if (!holder) {
            QVERIFY(isPipe(path)); // left to whoever is clearing the folder
            return;
        }
        // The holder keeps its file, as it was.
        QVERIFY(holder->isLocked());
        QCOMPARE(contentOf(path), contentBefore);
        QCOMPARE(modeOf(path), modeBefore);
        holder->unlock();
        QVERIFY(!QFile::exists(path));
    }

    // An instance that ends releases its lock under the guard at once, whatever is in the
    // guard's place: what is no lock there goes first (never a link's target), and a folder,
    // which makes the guard impossible, makes it release without it rather than wait.
    void endingInstanceReleasesPastWhatIsNoGuard_data()
    {
        QTest::addColumn<QString>("guard");
        QTest::newRow("nothing") << "";
        QTest::newRow("a dangling link") << "dangling link";
        QTest::newRow("a link to a pipe") << "link to a pipe";
        QTest::newRow("a pipe") << "pipe";
        QTest::newRow("a folder") << "folder";
    }
    void endingInstanceReleasesPastWhatIsNoGuard()
    {
        QFETCH(QString, guard);
        const ScopedWorkingDir here;
        const QString path = here.filePath(QStringLiteral("instance.lock"));
        const QString guardPath = path + QStringLiteral(".rmlock");
        const QString guardTarget = here.filePath(QStringLiteral("guard-target"));
        QLockFile lock(path);
        QVERIFY(lock.tryLock(0));
        if (!guard.isEmpty())
            QVERIFY(placeOddEntry(guardPath, guard, guardTarget, QByteArray()));
        std::vector<QByteArray> removed;
        static std::vector<QByteArray>* s_removed = nullptr;
        s_removed = &removed;
        g_beforeRemoval = [](const char* name) { s_removed->emplace_back(name); };
        const int sleepsBefore = t_sleeps;
        ReleaseInstanceLock(&lock, path);
        const int sleeps = t_sleeps - sleepsBefore;
        g_beforeRemoval = nullptr;
        QVERIFY(!lock.isLocked());
        QVERIFY(!isThere(path));
        QCOMPARE(sleeps, 0);
        if (guard == QLatin1String("folder")) {
            QCOMPARE(contentOf(guardPath + QStringLiteral("/inside")), QByteArray("inside"));
            return;
        }
        QVERIFY(!isThere(guardPath));
        if (guard == QLatin1String("link to a pipe"))
            QVERIFY(isPipe(guardTarget));
        // The lock file went while the guard was held: its own file was removed after it.
        const auto lockRemoval = std::find(removed.begin(), removed.end(), QFile::encodeName(path));
        QVERIFY(lockRemoval != removed.end());
        QVERIFY(std::find(lockRemoval, removed.end(), QFile::encodeName(guardPath)) != removed.end());
    }

    // An instance that ends and a start that takes over a lock nobody holds never act at
    // once, whatever the order the moment gives them: the start that came in between keeps
    // its lock, and only one instance runs.
    void endingInstanceAndRacingStartNeverInterleave()
    {
        const ScopedWorkingDir here;
        const QString path = here.filePath(QStringLiteral("instance.lock"));
        LockRace race(path);
        QVERIFY(race.ending.tryLock(0));
        QVERIFY(setChangedAgo(path, 3600)); // the ending instance ran for an hour
        g_race = &race;
        g_beforeRemoval = forceRaceOrder;
        std::thread ending([&race, &path] {
            {
                const std::lock_guard<std::mutex> started(race.mutex);
                race.endingThread = std::this_thread::get_id();
            }
            ReleaseInstanceLock(&race.ending, path);
            const std::lock_guard<std::mutex> done(race.mutex);
            race.endingDone = true;
            race.changed.notify_all();
        });
        ending.join();
        if (race.starting.joinable())
            race.starting.join();
        g_beforeRemoval = nullptr;
        g_race = nullptr;
        QVERIFY2(race.endingHeld, "the ending instance removed no lock file");
        QVERIFY(!race.ending.isLocked());

        // The third start comes now if the moment did not let it in; the start tries again.
        if (!race.thirdLooked)
            race.thirdResult = LockRace::look(&race.third, path);
        QCOMPARE(race.thirdResult, InstanceSearch::ThisInstance);
        QVERIFY(race.third.isLocked());
        QCOMPARE(LockRace::look(&race.start, path), InstanceSearch::HeldNoWindow);
        QVERIFY(!race.start.isLocked());
        // The file at the lock's place is the one the third start holds.
        QVERIFY(QFile::exists(path));
        QLockFile probe(path);
        probe.setStaleLockTime(0);
        QVERIFY(!probe.tryLock(0));
        race.third.unlock();
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral(".rmlock")));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
