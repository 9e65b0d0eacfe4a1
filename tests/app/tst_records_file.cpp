/*
 * Tests the records file: WriteRecordsFile writes one "APP[i]=name#path" line per entry, and
 * ReadRecordsFile reads lines back into (name, path) pairs. The rows cover the byte format, round
 * trips of separators and line ends, and files that gave no list, which are moved aside. They also
 * cover save failures reported in the log and on standard error, and a writer killed part-way. An
 * int filled by a first ReadRecordsFile call is passed by pointer to every later WriteRecordsFile
 * call, so the writes see what the start found. Failures are provoked by an interposed renameat2,
 * a private small tmpfs, a lowered file size limit and owner-only rights.
 */
#include "app/records_file.h"
#include "app/records_format.h"
#include "common/log.h"
#include "platform/file_size_limit.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/owner_rights.h"
#include "tests/support/stderr_capture.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <optional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Entries = QVector<QPair<QString, QString>>;
// Lets Entries be a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(Entries)

// Every renameat2 of this process passes here, the toolkit's own included, so that a test
// can have the no-replace rename refused the way some sandboxes' system-call filters do.
namespace {
// Atomic because any thread of the process may rename; only failedSaveIsTold sets it, and its
// scope guard clears it again.
std::atomic<bool> g_refuseNoReplace{false};
}

// With RENAME_NOREPLACE requested and the flag set, it fails with EPERM and touches nothing; every
// other call goes on unchanged to the next definition.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags)
{
    if ((flags & RENAME_NOREPLACE) != 0 && g_refuseNoReplace.load()) {
        errno = EPERM;
        return -1;
    }
    using Rename = int(int, const char*, int, const char*, unsigned int);
    // Looked up once, at the first call, as the next definition in load order; the static spares
    // later calls the dlsym.
    static Rename* const next = reinterpret_cast<Rename*>(dlsym(RTLD_NEXT, "renameat2"));
    return next(fromFolder, from, toFolder, to, flags);
}

namespace {

// Turns pairs into the AppInfo list WriteRecordsFile takes, in the same order and each with an
// empty icon.
QVector<AppInfo> appsOf(const Entries& entries)
{
    QVector<AppInfo> apps;
    for (const auto& e : entries)
        apps.append({e.first, e.second, QIcon()});
    return apps;
}

// A missing or unreadable file yields "<missing>" rather than empty bytes, so it never compares
// equal to an expected empty file.
QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates and replaces the whole content; the file is closed when the QFile leaves scope.
void putContent(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Relative to the current folder, so every row that uses it shares one file; each such row writes
// it first.
const QString kFile = QStringLiteral("Records.ini");

// Bytes that hold no "APP" and so no entry, some of them line ends.
QByteArray garbage(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char((i * 37 + 11) % 251);
    // "A_P" has the length of "APP", so the size stays as asked.
    return bytes.replace("APP", "A_P");
}

// A tmpfs of its own on folder while it lives, small enough to fill, in a mount namespace
// of this thread's own: nothing of it reaches the machine's mounts, also when the test
// dies. It needs the right to mount, which a developer's account lacks.
class SmallTmpfs
{
public:
    // Encoded once here, since every system call below needs the local 8-bit path.
    explicit SmallTmpfs(const QString& folder) : m_folder(QFile::encodeName(folder)) {}
    ~SmallTmpfs()
    {
        // MNT_DETACH unmounts even while something inside is still open, so the destructor does
        // not fail on leftover handles.
        if (m_mounted)
            umount2(m_folder.constData(), MNT_DETACH);
    }
    // Empty once mounted, else why not.
    QString mount(qint64 bytes, int inodes)
    {
        // Runs once per process, at the first mount; later calls reuse the first errno. Making "/"
        // recursively private keeps the tmpfs mount from propagating back to the namespace the
        // test was started in.
        static const int unshared =
            unshare(CLONE_NEWNS) == 0
                    && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? 0
                : errno;
        if (unshared != 0)
            return QStringLiteral("no mount namespace of its own: %1").arg(strerror(unshared));
        // For example, mount(9000, 16) gives "size=9000,nr_inodes=16,mode=0700".
        const QByteArray options = QStringLiteral("size=%1,nr_inodes=%2,mode=0700")
                                       .arg(bytes)
                                       .arg(inodes)
                                       .toLatin1();
        // Mounted over folder, so anything already in it is hidden until the unmount.
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) != 0)
            return QStringLiteral("no tmpfs: %1").arg(strerror(errno));
        m_mounted = true;
        return QString();
    }
    // Empty once it is read-only, or writable again, else why not.
    QString remount(bool readOnly)
    {
        // MS_REMOUNT changes the flags of the existing mount only; without MS_RDONLY it becomes
        // writable again.
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        if (::mount(nullptr, m_folder.constData(), nullptr, flags, nullptr) != 0)
            return QStringLiteral("no remount: %1").arg(strerror(errno));
        return QString();
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Empty files in folder until the system has no inode left for another; the errno that
// stopped it.
int filledWithFiles(const QString& folder)
{
    // O_EXCL makes each name a new file; the cap of 100000 ends the loop with 0 if the system
    // never refuses.
    for (int n = 0; n < 100000; ++n) {
        const int fd = open(QFile::encodeName(QStringLiteral("%1/fill-%2").arg(folder).arg(n))
                                .constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        close(fd);
    }
    return 0;
}

// One file in folder written until no byte fits any more, then cut by left bytes; the
// errno that stopped it.
int filledWithBytes(const QString& folder, int left)
{
    const int fd = open(QFile::encodeName(folder + QStringLiteral("/fill")).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const QByteArray block(65536, 'f');
    int error = 0;
    // A partial write keeps the loop going; only a refused write stops it, with its errno.
    while (error == 0) {
        if (write(fd, block.constData(), size_t(block.size())) < 0)
            error = errno;
    }
    // Shortens the file by left bytes from its end: 0 leaves the folder full, while 4096 frees a
    // gap smaller than the list the test then writes.
    if (ftruncate(fd, lseek(fd, 0, SEEK_END) - left) != 0)
        error = errno;
    close(fd);
    return error;
}

// Files may grow to no more than bytes while it lives, as a shell's "ulimit -f" has them:
// the limit's signal at its default, which ends the process, until the program's own start
// makes a write past the limit fail instead. Every file of the process is held to it, the
// log and the capture of standard error too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        // Saved so the destructor can put the old limit back.
        getrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, SIG_DFL);
        platform::failWritesPastFileSizeLimit();
        // Only the soft limit drops and the hard limit stays, so an unprivileged process can raise
        // the soft limit back in the destructor.
        const rlimit lowered{rlim_t(bytes), m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

// A list whose file takes more than bytes, in lines that don't divide a page: some write
// fills what is left of a nearly full folder only in part.
Entries entriesOver(qint64 bytes)
{
    Entries entries;
    // The path is 1508 characters, so every line takes more than 1500 bytes. With bytes = 24096, n
    // runs from 0 to 16, which gives 17 lines and more than 25 KB.
    const QString path = QStringLiteral("/home/u/") + QString(1500, QLatin1Char('p'));
    for (qint64 n = 0; n <= bytes / 1500; ++n)
        entries.append({QStringLiteral("entry %1").arg(n), path});
    return entries;
}
} // namespace

class TestRecordsFile : public QObject
{
    Q_OBJECT

private slots:
    // The log writer empties its file at its first line: a capture must not start behind
    // what a run before left in the same folder.
    void initTestCase() { QFile::remove(QStringLiteral("log/pcv_log.txt")); }

    // Expected bytes show the escape: a bar before "=", ",", "#" and "|", line ends written as
    // "|n" and "|r", and backslashes and "%1" left as they are.
    void writesOneLinePerEntry_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two entries")
            << Entries{{"notepad", "C:/Windows/notepad.exe"},
                       {"Documents", "C:/Users/Public/Documents"}}
            << QByteArray("APP[0]=notepad#C:/Windows/notepad.exe\n"
                          "APP[1]=Documents#C:/Users/Public/Documents\n");
        QTest::newRow("empty list over an old file") << Entries{} << QByteArray();
        QTest::newRow("UTF-8 without a mark, percent literal")
            << Entries{{"记事本", "C:/工具/100%1.exe"}}
            << QByteArray("APP[0]=\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac#C:/\xe5\xb7\xa5\xe5\x85\xb7/100%1.exe\n");
        QTest::newRow("separators and the escape after a bar, backslashes as they are")
            << Entries{{"Reports, 2024", "C:/Data/a=b#c|d\\e.exe"}}
            << QByteArray("APP[0]=Reports|, 2024#C:/Data/a|=b|#c||d\\e.exe\n");
        QTest::newRow("line ends as a bar and a letter")
            << Entries{{"Two\nLines", "/home/u/dir\nx/Tool.exe"}, {"cr\r", "/x\r\n"}}
            << QByteArray("APP[0]=Two|nLines#/home/u/dir|nx/Tool.exe\nAPP[1]=cr|r#/x|r|n\n");
    }
    void writesOneLinePerEntry()
    {
        QFETCH(Entries, entries);
        QFETCH(QByteArray, bytes);
        // The older two-entry file shows that a write replaces the content; nothing is appended or
        // merged.
        putContent(kFile, "APP[0]=old#C:/old.exe\nAPP[1]=older#C:/older.exe\n");
        QVERIFY(WriteRecordsFile(kFile, appsOf(entries)));
        QCOMPARE(contentOf(kFile), bytes);
        // Reading back the written file must give the same entries: a round trip.
        QCOMPARE(ReadRecordsFile(kFile), entries);
    }

    // Lines are split at "=", "," and "#", and pieces past the third are dropped. For example,
    // "APP[0]=A#B#C:/p.exe" gives "APP[0]", "A", "B" and "C:/p.exe", so the entry is name A and
    // path B.
    void readsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Entries>("entries");
        QTest::newRow("order of the lines, not of the indexes")
            << QByteArray("APP[5]=B#C:/b.exe\nAPP[2]=A#C:/a.exe\n")
            << Entries{{"B", "C:/b.exe"}, {"A", "C:/a.exe"}};
        QTest::newRow("lines without APP and empty lines skipped")
            << QByteArray("\n[General]\nAPP[0]=A#C:/a.exe\n\nfoo=bar#baz\n")
            << Entries{{"A", "C:/a.exe"}};
        QTest::newRow("APP in the middle of a line")
            << QByteArray("xAPPy=N#C:/n.exe\n") << Entries{{"N", "C:/n.exe"}};
        QTest::newRow("APP is case-sensitive") << QByteArray("app[0]=A#C:/a.exe\n") << Entries{};
        QTest::newRow("carriage returns and line feeds")
            << QByteArray("APP[0]=A#C:/a.exe\r\nAPP[1]=B#C:/b.exe\r\n")
            << Entries{{"A", "C:/a.exe"}, {"B", "C:/b.exe"}};
        QTest::newRow("no line feed after the last line")
            << QByteArray("APP[0]=A#C:/a.exe") << Entries{{"A", "C:/a.exe"}};
        QTest::newRow("a mark at the start") << QByteArray("\xef\xbb\xbf" "APP[0]=A#C:/a.exe\n")
                                             << Entries{{"A", "C:/a.exe"}};
        QTest::newRow("fewer than three pieces skipped, the rest kept")
            << QByteArray("APP\nAPP[0]=cut short\nAPP[1]=B#C:/b.exe\n")
            << Entries{{"B", "C:/b.exe"}};
        QTest::newRow("an unescaped extra separator cuts as it always did")
            << QByteArray("APP[0]=A#B#C:/p.exe\nAPP[1]=x,y#z\n")
            << Entries{{"A", "B"}, {"x", "y"}};
        // "APP[0]=#" splits into "APP[0]" and two empty pieces, which is enough for an entry.
        QTest::newRow("empty pieces count") << QByteArray("APP[0]=#\n") << Entries{{"", ""}};
        // Windows allows no "|" in a name or path, so none of these lines holds an escape.
        QTest::newRow("plain format: a network path keeps both leading backslashes")
            << QByteArray("APP[0]=share#\\\\server\\share\\tool.exe\n")
            << Entries{{"share", "\\\\server\\share\\tool.exe"}};
        QTest::newRow("plain format: a backslash before a comma still cuts")
            << QByteArray("APP[3]=n#C:\\dir\\,x\n") << Entries{{"n", "C:\\dir\\"}};
        QTest::newRow("plain format: doubled backslashes without a separator")
            << QByteArray("APP[0]=s#\\\\server\n") << Entries{{"s", "\\\\server"}};
        QTest::newRow("first version's backslash escape")
            << QByteArray("APP[0]=a\\=b#/home/u/p\\,q\\#r\\\\s\n")
            << Entries{{"a=b", "/home/u/p,q#r\\s"}};
        QTest::newRow("bar escape; a bar before anything else is kept")
            << QByteArray("APP[0]=a|=b|x#C:/p|,q|#r|||\\s\n")
            << Entries{{"a=b|x", "C:/p,q#r|\\s"}};
        // Duplicate lines are not merged.
        QTest::newRow("two identical lines, two entries")
            << QByteArray("APP[0]=A#C:/a.exe\nAPP[0]=A#C:/a.exe\n")
            << Entries{{"A", "C:/a.exe"}, {"A", "C:/a.exe"}};
    }
    void readsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Entries, entries);
        putContent(kFile, bytes);
        QCOMPARE(ReadRecordsFile(kFile), entries);
    }

    void missingFileReadsEmpty()
    {
        // A file that does not exist reads as an empty list.
        QCOMPARE(ReadRecordsFile(QStringLiteral("no/such/Records.ini")), Entries{});
    }

    void separatorsSurvive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("hash") << "A#B" << "C:/p#1/a.exe";
        QTest::newRow("comma in a folder name") << "Reports, 2024" << "C:/Data/Reports, 2024";
        QTest::newRow("equals") << "x=y" << "C:/a=b/c.exe";
        QTest::newRow("backslash") << "back\\slash" << "/home/u/odd\\name\\#";
        QTest::newRow("all at once") << "=,#\\" << "\\\\=,,##";
        QTest::newRow("bars") << "|a|" << "/home/u/|=|,|#||";
        QTest::newRow("name ending in a backslash") << "a\\" << "/home/u/x";
        QTest::newRow("backslash before a comma") << "n" << "C:\\dir\\,x";
        QTest::newRow("line feed in a folder name") << "Tool" << "/home/u/dir\nx/Tool.exe";
        QTest::newRow("line feed in a name") << "Two\nLines" << "/home/u/Two\nLines.exe";
        QTest::newRow("carriage returns, alone and before a line feed") << "a\rb" << "/home/u/\r\n";
        QTest::newRow("line ends only") << "\n" << "\r";
        QTest::newRow("bar and backslash before the letters") << "a|n\\n" << "/home/u/|r\\r\n\\";
    }
    void separatorsSurvive()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        // The neighbours catch an escape that swallows a separator or line end, since that would
        // shift or merge them and fail the comparison.
        const Entries entries{{"before", "C:/before.exe"}, {name, path}, {"after", "C:/after.exe"}};
        QVERIFY(WriteRecordsFile(kFile, appsOf(entries)));
        QCOMPARE(ReadRecordsFile(kFile), entries);
    }

    // A file that gives no list is moved aside whole before the first write; one that can't
    // be moved is left as it is. Valid lines among garbage are a list, and so are blanks
    // and a byte-order mark alone. What the start found decides: a file that gave no list
    // then goes aside whatever it holds by the first write, while one read fine is looked
    // at again at each write.
    void fileGivingNoListIsKeptAside_data()
    {
        // kind is what lies at the path, taken lists names already used that the kept-aside copy
        // must not overwrite, and lockedFolder is a folder at mode 0500. read is what the start
        // read returns, meanwhile is a change made between the start and the first write, and
        // keptAs is the expected name of the copy set aside, with empty meaning none. said is the
        // expected text after the quoted path in the first logged message.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<bool>("lockedFolder");
        QTest::addColumn<Entries>("read");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QByteArray>("replacement");
        QTest::addColumn<QString>("keptAs");
        QTest::addColumn<QString>("said");
        const QByteArray list("APP[0]=A#C:/a.exe\n");
        const QByteArray mark("\xef\xbb\xbf");
        const QString keptAtStart = "could not be read at start: it is kept as";
        const QString keptNoEntryAtStart = "held no entry at start: it is kept as";
        QTest::newRow("unreadable for its user (mode 200)")
            << "write-only" << list << QStringList() << false << Entries{} << "" << QByteArray()
            << "Records.ini.unreadable" << keptAtStart;
        QTest::newRow("a folder in its place")
            << "folder" << QByteArray() << QStringList() << false << Entries{} << ""
            << QByteArray() << "Records.ini.unreadable" << keptAtStart;
        QTest::newRow("a pipe in its place")
            << "pipe" << QByteArray() << QStringList() << false << Entries{} << ""
            << QByteArray() << "Records.ini.unreadable" << keptAtStart;
        QTest::newRow("4 KB of garbage")
            << "file" << garbage(4096) << QStringList() << false << Entries{} << ""
            << QByteArray() << "Records.ini.unreadable" << keptNoEntryAtStart;
        // With ".unreadable" and ".unreadable.1" present, the next free suffix, ".2", is used, and
        // the two taken files keep their content.
        QTest::newRow("lines but no entry; two names taken")
            << "file" << QByteArray("[General]\nAPP\nAPP[0]=cut short\n")
            << QStringList{"Records.ini.unreadable", "Records.ini.unreadable.1"} << false
            << Entries{} << "" << QByteArray() << "Records.ini.unreadable.2"
            << keptNoEntryAtStart;
        QTest::newRow("unreadable and the folder locked: left alone")
            << "write-only" << list << QStringList() << true << Entries{} << "" << QByteArray()
            << "" << "could not be read at start and could not be kept aside";
        QTest::newRow("garbage and the folder locked: left alone")
            << "file" << garbage(300) << QStringList() << true << Entries{} << ""
            << QByteArray() << "" << "held no entry at start and could not be kept aside";
        // The file reads fine again before the write, yet it is still moved aside because the
        // start could not read it.
        QTest::newRow("repaired while running (mode 200, then 600)")
            << "write-only" << list << QStringList() << false << Entries{} << "chmod 600"
            << QByteArray() << "Records.ini.unreadable" << keptAtStart;
        QTest::newRow("replaced while running (garbage, then the list)")
            << "file" << garbage(4096) << QStringList() << false << Entries{} << "replaced"
            << list << "Records.ini.unreadable" << keptNoEntryAtStart;
        // With the file gone there is nothing to set aside, so the write succeeds without a
        // warning.
        QTest::newRow("garbage gone while running: written, nothing said")
            << "file" << garbage(300) << QStringList() << false << Entries{} << "removed"
            << QByteArray() << "" << "";
        // Read fine at start, so this message says "holds no entry" rather than "at start".
        QTest::newRow("damaged while running (the list, then garbage)")
            << "file" << list << QStringList() << false << Entries{{"A", "C:/a.exe"}}
            << "replaced" << garbage(300) << "Records.ini.unreadable"
            << "holds no entry: it is kept as";
        QTest::newRow("valid lines among garbage: a list")
            << "file" << garbage(500) + "\n" + list + garbage(500) << QStringList() << false
            << Entries{{"A", "C:/a.exe"}} << "" << QByteArray() << "" << "";
        QTest::newRow("empty file: a list")
            << "file" << QByteArray() << QStringList() << false << Entries{} << ""
            << QByteArray() << "" << "";
        QTest::newRow("blank lines only: a list")
            << "file" << QByteArray("\n\n  \t\n\r\n \n") << QStringList() << false << Entries{}
            << "" << QByteArray() << "" << "";
        QTest::newRow("a UTF-8 byte-order mark only: a list")
            << "file" << mark << QStringList() << false << Entries{} << "" << QByteArray() << ""
            << "";
        QTest::newRow("a byte-order mark and CRLF blank lines: a list")
            << "file" << mark + "\r\n\r\n\r\n" << QStringList() << false << Entries{} << ""
            << QByteArray() << "" << "";
        QTest::newRow("a byte-order mark before the first entry: read")
            << "file" << mark + "APP[0]=A#C:/a.exe\r\n" << QStringList() << false
            << Entries{{"A", "C:/a.exe"}} << "" << QByteArray() << "" << "";
    }
    void fileGivingNoListIsKeptAside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, taken);
        QFETCH(bool, lockedFolder);
        QFETCH(Entries, read);
        QFETCH(QString, meanwhile);
        QFETCH(QByteArray, replacement);
        QFETCH(QString, keptAs);
        QFETCH(QString, said);
        // Created under the current folder and removed with all its content at the end of the row.
        QTemporaryDir folder(QDir::current().filePath(QStringLiteral("keep-XXXXXX")));
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(kFile);
        const QByteArray fileName = QFile::encodeName(file);
        if (kind == "folder") {
            // A folder with a file inside shows that the whole folder moves aside; it is checked
            // below through "inside".
            QVERIFY(QDir(folder.path()).mkpath(kFile));
            putContent(file + QStringLiteral("/inside"), "inside");
        } else if (kind == "pipe") {
            QVERIFY(mkfifo(fileName.constData(), 0600) == 0);
        } else {
            putContent(file, bytes);
        }
        if (kind == "write-only")
            QVERIFY(chmod(fileName.constData(), 0200) == 0);
        for (const QString& name : taken)
            putContent(folder.filePath(name), name.toUtf8());
        // At 0500 the folder can be listed and entered, but no entry in it can be created, removed
        // or renamed.
        if (lockedFolder)
            QVERIFY(chmod(QFile::encodeName(folder.path()).constData(), 0500) == 0);

        const Entries written{{"new", "/home/u/new"}};
        const QByteArray writtenBytes("APP[0]=new#/home/u/new\n");
        // Failures only: what is said must be said at their level.
        const int logLevel = g_logLevel;
        const auto restoreLevel = qScopeGuard([logLevel] { g_logLevel = logLevel; });
        g_logLevel = 3;
        LogCapture log;
        StderrCapture errors;
        bool firstWrite = false, secondWrite = false;
        {
            // While this lives, file modes hold for the test as for an ordinary account; the check
            // on the next line confirms that mode 0200 refuses reading.
            OwnerRightsOnly asAUser;
            if (kind == "write-only")
                QVERIFY(!QFile(file).open(QIODevice::ReadOnly));
            // The start read overwrites this value, and both writes get the same pointer.
            int startFound = kRecordsTaken;
            QCOMPARE(ReadRecordsFile(file, &startFound), read);
            // What the user, a backup restore or a sync tool does while the program runs.
            if (meanwhile == "chmod 600") {
                QVERIFY(chmod(fileName.constData(), 0600) == 0);
                QCOMPARE(ReadRecordsFile(file), Entries({{"A", "C:/a.exe"}}));
            } else if (meanwhile == "replaced") {
                // Written beside the file and renamed over it, so the list is replaced in one
                // step.
                putContent(file + QStringLiteral(".new"), replacement);
                QVERIFY(rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                               fileName.constData())
                        == 0);
            } else if (meanwhile == "removed") {
                QVERIFY(QFile::remove(file));
            }
            firstWrite = WriteRecordsFile(file, appsOf(written), &startFound);
            // The second write shows that nothing goes aside twice: the count of "Records.ini.*"
            // names must be exactly one more than the taken ones.
            secondWrite = WriteRecordsFile(file, appsOf(written), &startFound);
        }
        // Restores access before the checks read inside and before QTemporaryDir removes the
        // folder.
        chmod(QFile::encodeName(folder.path()).constData(), 0700);
        QCOMPARE(firstWrite, !lockedFolder);
        QCOMPARE(secondWrite, !lockedFolder);

        const QStringList logged = log.messages(QStringLiteral("MainDialog::WriteRecords"));
        if (said.isEmpty()) {
            QCOMPARE(logged, QStringList());
            QVERIFY(!errors.text().contains(QStringLiteral("Warning:")));
        } else {
            // A locked folder gives two messages; any other row that says something gives exactly
            // one.
            QVERIFY2(logged.size() == (lockedFolder ? 2 : 1), qPrintable(logged.join('\n')));
            const QString shown = QFileInfo(file).absoluteFilePath();
            QVERIFY2(logged.first().startsWith(QStringLiteral("+++++\"%1\" %2").arg(shown, said)),
                     qPrintable(logged.first()));
            // The standard-error warning carries the logged text without its five-character
            // "+++++" prefix.
            QVERIFY(errors.text().contains(QStringLiteral("Warning: ") + logged.first().mid(5)));
        }
        for (const QString& name : taken)
            QCOMPARE(contentOf(folder.filePath(name)), name.toUtf8());
        const QStringList aside =
            QDir(folder.path()).entryList({"Records.ini.*"}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), taken.size() + (keptAs.isEmpty() ? 0 : 1));

        if (lockedFolder) {
            // A locked folder leaves the file exactly as it started.
            QCOMPARE(contentOf(file), bytes);
            return;
        }
        QCOMPARE(contentOf(file), writtenBytes);
        if (keptAs.isEmpty())
            return;
        const QString kept = folder.filePath(keptAs);
        if (kind == "folder")
            QCOMPARE(contentOf(kept + QStringLiteral("/inside")), QByteArray("inside"));
        else if (kind == "pipe")
            QVERIFY(QFileInfo(kept).exists() && !QFileInfo(kept).isFile());
        else
            QCOMPARE(contentOf(kept), meanwhile == "replaced" ? replacement : bytes);
        QVERIFY(logged.first().contains(QFileInfo(kept).absoluteFilePath()));
    }

    // A save that fails, with the folder full or read-only, the file read-only or held small
    // by the system, says where and why, and claims nothing it did not do: a file that gave
    // no list is kept aside first, and the warning follows the save. The reason given back,
    // which the prompt shows, is the system's alone, without the path. The old file stays as
    // it was, the list in memory is written by the next save that can succeed, and nothing
    // goes aside twice. A system that refuses the no-replace rename as not permitted still
    // has the file kept aside, or is told the rename's own reason. %1 is the list's path, %2
    // its kept-aside copy's, %3 the system's reason.
    void failedSaveIsTold_data()
    {
        // reason is the system's error text, empty when the save succeeds. step names the
        // operation whose "failed" line is logged before the warning, with empty meaning none.
        // afterwards is the message expected at the later save that succeeds.
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("keptAside");
        QTest::addColumn<QString>("afterwards");
        QTest::addColumn<bool>("noReplaceRefused");
        const QByteArray list("APP[0]=old#C:/old.exe\n");
        const QByteArray junk = garbage(300);
        const QString full = "No space left on device";
        const QString notSaved = "The list could not be saved to \"%1\": %3.";
        const QString keptNotSaved = "\"%1\" held no entry at start: it is kept as \"%2\", but "
                                     "the list could not be saved there: %3.";
        const QString keptSaved =
            "\"%1\" held no entry at start: it is kept as \"%2\" and the list is saved anew.";
        const QString notKept = "\"%1\" held no entry at start and could not be kept aside (%3): "
                                "it is left as it is and the list is not saved.";
        // With no inode left the new file cannot be created, so the failure is at "open" and no
        // partial file appears.
        QTest::newRow("a list, no inodes left")
            << list << "no inodes" << full << "open" << notSaved << false << "" << false;
        QTest::newRow("a list, no space left")
            << list << "no space" << full << "write" << notSaved << false << "" << false;
        QTest::newRow("a list, room for a part of the new one")
            << list << "room for a part" << full << "write" << notSaved << false << "" << false;
        QTest::newRow("garbage, no inodes left")
            << junk << "no inodes" << full << "open" << keptNotSaved << true << "" << false;
        QTest::newRow("garbage, no space left")
            << junk << "no space" << full << "write" << keptNotSaved << true << "" << false;
        QTest::newRow("a list, file too large") << list << "file too large" << "File too large"
                                                << "write" << notSaved << false << "" << false;
        QTest::newRow("garbage, file too large") << junk << "file too large" << "File too large"
                                                 << "write" << keptNotSaved << true << "" << false;
        QTest::newRow("a list, folder locked") << list << "locked folder" << "Permission denied"
                                               << "open" << notSaved << false << "" << false;
        QTest::newRow("a list, file read-only (mode 444)")
            << list << "read-only file" << "Permission denied" << "open" << notSaved << false
            << "" << false;
        QTest::newRow("a list, folder a read-only mount")
            << list << "read-only mount" << "Read-only file system" << "open" << notSaved
            << false << "" << false;
        // Nothing can be renamed here, so the file is set aside only at the later save once the
        // folder is free, and the keptSaved message comes then.
        QTest::newRow("garbage, folder locked: not even kept aside")
            << junk << "locked folder" << "Permission denied" << "" << notKept << false
            << keptSaved << false;
        // The filter's EPERM would read "Operation not permitted"; the expected "Permission
        // denied" is the folder's own reason.
        QTest::newRow("garbage, folder locked, no-replace rename refused: not even kept aside")
            << junk << "locked folder" << "Permission denied" << "" << notKept << false
            << keptSaved << true;
        QTest::newRow("garbage, nothing in the way")
            << junk << "" << "" << "" << keptSaved << true << "" << false;
        // Even with the no-replace rename refused, the file is set aside and the message matches
        // the row above.
        QTest::newRow("garbage, no-replace rename refused")
            << junk << "" << "" << "" << keptSaved << true << "" << true;
    }
    void failedSaveIsTold()
    {
        QFETCH(QByteArray, start);
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        QFETCH(QString, step);
        QFETCH(QString, warning);
        QFETCH(bool, keptAside);
        QFETCH(QString, afterwards);
        QFETCH(bool, noReplaceRefused);
        // Refused for both saves: the system's filter stays when the user frees the folder.
        g_refuseNoReplace = noReplaceRefused;
        const auto allowNoReplace = qScopeGuard([] { g_refuseNoReplace = false; });
        QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("full-XXXXXX")));
        QVERIFY(scratch.isValid());
        const QString folder = scratch.filePath(QStringLiteral("list"));
        QVERIFY(QDir().mkpath(folder));
        // Above what the log and the capture of standard error reach meanwhile, below the
        // list in memory.
        const qint64 limit = QFileInfo(QStringLiteral("log/pcv_log.txt")).size() + 4096;
        const Entries inMemory = entriesOver(limit);
        SmallTmpfs tmpfs(folder);
        if (failure == "no inodes" || failure == "no space" || failure == "room for a part"
            || failure == "read-only mount") {
            // Only 16 inodes, so filledWithFiles runs out after a few files.
            const QString why = tmpfs.mount(2 * limit + 65536, 16);
            if (!why.isEmpty())
                QSKIP(qPrintable("a full or read-only folder needs the right to mount a tmpfs; "
                                 + why));
        }
        if (failure == "read-only file") {
            const QString why = whyOwnerRightsAreNotAsked();
            if (!why.isEmpty())
                QSKIP(qPrintable("a read-only file refuses only who meets its modes; " + why));
        }
        const QString file = folder + QStringLiteral("/") + kFile;
        putContent(file, start);
        int startFound = kRecordsTaken;
        // The entries are not needed here; the read only sets startFound as a program start would.
        ReadRecordsFile(file, &startFound);
        const QString shown = QFileInfo(file).absoluteFilePath();
        const QString aside = shown + QStringLiteral(".unreadable");
        // Fills a message template with the absolute path, the kept-aside path and the reason.
        const auto told = [&](const QString& text) {
            return QString(text).replace("%1", shown).replace("%2", aside).replace("%3", reason);
        };
        const int logLevel = g_logLevel;
        const auto restoreLevel = qScopeGuard([logLevel] { g_logLevel = logLevel; });
        g_logLevel = 3;

        QString given = QStringLiteral("untouched");
        bool saved = false;
        {
            LogCapture log;
            StderrCapture errors;
            if (failure == "no inodes")
                QCOMPARE(filledWithFiles(folder), ENOSPC);
            else if (failure == "no space" || failure == "room for a part")
                QCOMPARE(filledWithBytes(folder, failure == "no space" ? 0 : 4096), ENOSPC);
            else if (failure == "locked folder")
                QVERIFY(chmod(QFile::encodeName(folder).constData(), 0500) == 0);
            else if (failure == "read-only file")
                QVERIFY(chmod(QFile::encodeName(file).constData(), 0444) == 0);
            else if (failure == "read-only mount")
                QCOMPARE(tmpfs.remount(true), QString());
            {
                // The limit and owner rights hold only around the one write; their destructors run
                // before the log checks below.
                std::optional<FileSizeLimit> small;
                std::optional<OwnerRightsOnly> asAUser;
                if (failure == "file too large")
                    small.emplace(limit);
                else if (failure == "locked folder" || failure == "read-only file")
                    asAUser.emplace();
                saved = WriteRecordsFile(file, appsOf(inMemory), &startFound, &given);
            }
            QStringList logged;
            // The failing step's own line is expected before the warning.
            if (!step.isEmpty())
                logged << QStringLiteral("+++++%1 \"Records.ini\" failed.").arg(step);
            logged << "+++++" + told(warning);
            QCOMPARE(log.messages(QStringLiteral("MainDialog::WriteRecords")), logged);
            QCOMPARE(errors.text(), "Warning: " + told(warning) + "\n");
        }
        QCOMPARE(saved, reason.isEmpty());
        // given starts as "untouched", so an empty value after the call shows it was set by the
        // call.
        QCOMPARE(given, reason);
        const QString asideName = kFile + QStringLiteral(".unreadable");
        const auto names = [&folder] {
            return QDir(folder).entryList({"Records.ini*"}, QDir::AllEntries | QDir::System);
        };
        // No new file is left behind, nor half of one.
        if (!keptAside)
            QCOMPARE(names(), QStringList{kFile});
        else if (saved)
            QCOMPARE(names(), QStringList({kFile, asideName}));
        else
            QCOMPARE(names(), QStringList{asideName});
        if (keptAside)
            QCOMPARE(contentOf(aside), start);
        if (!saved && !keptAside)
            QCOMPARE(contentOf(file), start);

        // The user frees the folder; the next save writes what the window holds.
        chmod(QFile::encodeName(folder).constData(), 0700);
        if (failure == "read-only file")
            QVERIFY(chmod(QFile::encodeName(file).constData(), 0644) == 0);
        else if (failure == "read-only mount")
            QCOMPARE(tmpfs.remount(false), QString());
        // Removing the fill files gives back the inodes and space used.
        for (const QString& name : QDir(folder).entryList({"fill*"}))
            QVERIFY(QFile::remove(folder + QStringLiteral("/") + name));
        LogCapture log;
        StderrCapture errors;
        // The same startFound is passed again, so this save sees what the start and the failed
        // save left in it.
        QVERIFY(WriteRecordsFile(file, appsOf(inMemory), &startFound, &given));
        QCOMPARE(given, QString());
        QCOMPARE(ReadRecordsFile(file), inMemory);
        QCOMPARE(log.messages(QStringLiteral("MainDialog::WriteRecords")),
                 afterwards.isEmpty() ? QStringList() : QStringList{"+++++" + told(afterwards)});
        QCOMPARE(errors.text(), afterwards.isEmpty() ? QString() : "Warning: " + told(afterwards) + "\n");
        // The file is set aside either by the failed save or, in the locked rows, by this one.
        if (keptAside || !afterwards.isEmpty()) {
            QCOMPARE(names(), QStringList({kFile, asideName}));
            QCOMPARE(contentOf(aside), start);
        } else {
            QCOMPARE(names(), QStringList{kFile});
        }
    }

    void unwritableFileFailsAndKeepsNothingHalf()
    {
        // A write into a folder that does not exist fails and creates nothing.
        QVERIFY(!WriteRecordsFile(QStringLiteral("no/such/folder/Records.ini"),
                                  appsOf({{"A", "C:/a.exe"}})));
        QVERIFY(!QFile::exists(QStringLiteral("no/such/folder/Records.ini")));
    }

    // The writer is killed at random moments while it rewrites a long list: every time,
    // the file must hold either the old list or the whole new one.
    void killedWriterLeavesAWholeFile()
    {
        // Long enough that the rewrite takes time and a kill can land in the middle of it.
        const int count = 20000;
        const Entries old{{"old", "C:/old.exe"}};
        QVERIFY(WriteRecordsFile(kFile, appsOf(old)));
        const QByteArray oldBytes = contentOf(kFile);

        QByteArray newBytes;
        for (int round = 0; round < 6; ++round) {
            ChildProcess writer;
            writer.setStandardErrorFile(QProcess::nullDevice());
            // The helper program rewrites kFile with count entries.
            writer.start(QStringLiteral(RECORDS_WRITER_PATH), {kFile, QString::number(count)});
            QVERIFY(writer.waitForStarted(10000));
            if (round == 0) {
                // Learn what a complete new file looks like, then start from the old one.
                QVERIFY(writer.waitForReadyRead(60000));
                writer.kill();
                writer.waitForFinished(10000);
                newBytes = contentOf(kFile);
                QVERIFY(newBytes.startsWith("APP[0]=entry 0#"));
                QCOMPARE(ReadRecordsFile(kFile).size(), count);
                putContent(kFile, oldBytes);
                continue;
            }
            // Kills after 20 to 399 ms in each of the five rounds after the first.
            QTest::qWait(int(QRandomGenerator::global()->bounded(20, 400)));
            writer.kill();
            QVERIFY(writer.waitForFinished(10000));
            const QByteArray now = contentOf(kFile);
            QVERIFY2(now == oldBytes || now == newBytes,
                     qPrintable(QStringLiteral("%1 bytes after the kill").arg(now.size())));
        }
    }
};

// Runs without a GUI application object; nothing here needs widgets.
QTEST_GUILESS_MAIN(TestRecordsFile)
#include "tst_records_file.moc"
