#include "ui/app_globals.h"
#include "ui/sleep_with_events.h"
#include "app/startup.h"
#include "platform/lock_file.h"
#include "tests/support/file_content.h"
#include "tests/support/temp_dir.h"

#include <QLockFile>
#include <QSysInfo>
#include <QtTest>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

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
    // the file. "%pid", "%app" and "%host" stand for this process's own; "%own" is the
    // record the holder wrote.
    void lockFileFound_data()
    {
        QTest::addColumn<QByteArray>("content"); // left in the file before the start
        QTest::addColumn<bool>("held");          // by a holder that runs
        QTest::addColumn<bool>("taken");
        QTest::newRow("empty file") << QByteArray() << false << true;
        QTest::newRow("garbage") << QByteArray("\x7f\x45\x4c\x46\x02\x01 garbage") << false << true;
        QTest::newRow("record cut short") << QByteArray("1") << false << true;
        QTest::newRow("record of an ended process") << QByteArray("999999999\nquorvel-assistant\n%host\n") << false << true;
        QTest::newRow("record of another host name") << QByteArray("%pid\n%app\nrenamed-host\n") << false << true;
        QTest::newRow("record naming a running process, not held") << QByteArray("%pid\n%app\n%host\n") << false << true;
        QTest::newRow("held, with its record") << QByteArray("%own") << true << false;
        QTest::newRow("held, empty") << QByteArray() << true << false;
        QTest::newRow("held, garbage") << QByteArray("garbage") << true << false;
    }
    void lockFileFound()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, held);
        QFETCH(bool, taken);
        const ScopedWorkingDir here;
        const QString path = here.filePath(QStringLiteral("instance.lock"));
        content.replace("%pid", QByteArray::number(QCoreApplication::applicationPid()))
            .replace("%app", QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8())
            .replace("%host", QSysInfo::machineHostName().toUtf8());
        std::unique_ptr<QLockFile> holder;
        if (held) {
            holder = std::make_unique<QLockFile>(path);
            QVERIFY(holder->tryLock(0));
        }
        const bool keepRecord = content == "%own";
        if (!keepRecord)
            QVERIFY(writeContent(path, content));
        QVERIFY(setChangedAgo(path, 3600)); // left by a crash or a power cut an hour ago

        QLockFile lock(path);
        platform::NativeWindow window = 1;
        const int result = FindRunningInstance(&lock, path, QStringLiteral("Quorvel lock test"),
                                               taken ? 20000 : 500, &window);
        QCOMPARE(window, platform::NativeWindow(0));
        QCOMPARE(result, taken ? 0 : -1);
        QCOMPARE(lock.isLocked(), taken);
        QVERIFY(!QFile::exists(path + QStringLiteral(".rmlock")));
        qint64 pid = 0;
        QString host, program;
        if (taken) {
            QVERIFY(lock.getLockInfo(&pid, &host, &program));
            QCOMPARE(pid, QCoreApplication::applicationPid());
            return;
        }
        // The holder keeps its file, and the message names it.
        QVERIFY(holder->isLocked());
        const QString text = InstanceLockHeldText(path);
        QVERIFY2(text.startsWith(
                     QStringLiteral("Another start of the program holds its lock but showed no window.")),
                 qPrintable(text));
        QVERIFY2(text.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(text));
        const qint64 self = QCoreApplication::applicationPid();
        QCOMPARE(text.contains(QStringLiteral("process %1").arg(self)), keepRecord);
        holder->unlock();
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
