/*
 * Runs the platform file helpers against real entries in the working folder: flushing an open
 * descriptor and a folder, renaming without replacing, and asking whether a file may be written. A
 * process-wide faccessat override lets a test refuse only the calls that pass AT_EACCESS,
 * controlled by g_refuseEffectiveRights. The write-refusal test sets that flag just around the
 * writeRefusal call, and for read-only rows it also holds an OwnerRightsOnly object for that call,
 * so the answer and the refusal path both come from this process's own faccessat calls.
 */
#include "platform/file_sync.h"
#include "tests/support/owner_rights.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Every faccessat of this process passes here, so that a test can have the call that asks
// with the effective rights refused the way older sandboxes' system-call filters refuse it.
namespace {
std::atomic<bool> g_refuseEffectiveRights{false};
}

// Checks the flag before anything else, so a call is refused only when it asks with effective
// rights while the test has the flag set; every other call goes on unchanged to the next faccessat
// in lookup order.
extern "C" int faccessat(int folder, const char* path, int mode, int flags)
{
    if ((flags & AT_EACCESS) != 0 && g_refuseEffectiveRights.load()) {
        // Fails the way a filtered system call reports it: -1 with errno set, so the caller sees
        // an ordinary failure.
        errno = EPERM;
        return -1;
    }
    // The C library's own, which does without the newer system call where it is missing.
    using Access = int(int, const char*, int, int);
    // The static local means the dlsym lookup runs once, and its initialisation is thread-safe.
    static Access* const next = reinterpret_cast<Access*>(dlsym(RTLD_NEXT, "faccessat"));
    return next(folder, path, mode, flags);
}

class TestFileSync : public QObject
{
    Q_OBJECT

private slots:
    void flushingAnOpenFile()
    {
        QFile f("Records.ini");
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray line("APP[0]=notepad#C:/Windows/notepad.exe\n");
        QCOMPARE(f.write(line), qint64(line.size()));
        // Qt's own buffer must reach the descriptor first, or the platform flush would have
        // nothing of this write to push out.
        QVERIFY(f.flush());
        // The helper reports success as nonzero.
        QVERIFY(platform::flushFileBuffers(f.handle()) != 0);
    }

    void descriptorsThatCannotBeFlushed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("none") << "none";
        QTest::newRow("closed") << "closed";
        QTest::newRow("pipe") << "pipe";
    }

    // A missing descriptor (-1), one already closed, and a pipe's write end must each give 0.
    void descriptorsThatCannotBeFlushed()
    {
        QFETCH(QString, kind);
        int fds[2] = {-1, -1};
        int descriptor = -1;
        if (kind != "none") {
            QCOMPARE(pipe(fds), 0);
            descriptor = fds[1];
        }
        if (kind == "closed") {
            close(fds[1]);
            // Marked -1 so the closing loop below does not close the same number again, which may
            // by then belong to something else.
            fds[1] = -1;
        }
        QCOMPARE(platform::flushFileBuffers(descriptor), 0);
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }

    void flushingFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("flushed");
        QTest::newRow("working folder") << "." << true;
        QTest::newRow("named folder") << "data" << true;
        QTest::newRow("missing folder") << "missing" << false;
        QTest::newRow("a file") << "file.txt" << false;
    }

    void flushingFolders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, flushed);
        // The folder and the file are made on every row so the named-folder and a-file rows find
        // them; the missing name is never created.
        QVERIFY(QDir().mkpath("data"));
        QFile f("file.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A regular file in place of a folder counts as a failure, like a missing folder.
        QCOMPARE(platform::flushFolder(folder) != 0, flushed);
    }

    // Moving a file aside never replaces what is at the new name, not even a link that
    // leads nowhere.
    void renamingWithoutReplacing_data()
    {
        QTest::addColumn<QString>("atTarget");
        QTest::addColumn<int>("result");
        QTest::newRow("nothing") << "" << 0;
        QTest::newRow("a file") << "file" << EEXIST;
        QTest::newRow("a folder") << "folder" << EEXIST;
        QTest::newRow("a dangling link") << "link" << EEXIST;
    }
    void renamingWithoutReplacing()
    {
        QFETCH(QString, atTarget);
        QFETCH(int, result);
        const QString from = QDir::current().absoluteFilePath("moved.txt");
        const QString to = QDir::current().absoluteFilePath("aside.txt");
        // Clears whatever an earlier row left at the target: a file or link by remove, a folder by
        // rmdir.
        QFile::remove(to);
        QDir().rmdir(to);
        QFile source(from);
        QVERIFY(source.open(QIODevice::WriteOnly) && source.write("moved") == 5);
        source.close();
        if (atTarget == "file") {
            QFile taken(to);
            QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("taken") == 5);
        } else if (atTarget == "folder") {
            QVERIFY(QDir().mkdir(to));
        } else if (atTarget == "link") {
            // The link points at an absolute path that does not exist, so the target does not
            // exist by Qt's test yet still holds a name.
            QVERIFY(QFile::link(QDir::current().absoluteFilePath("nowhere"), to));
        }
        QCOMPARE(platform::renameWithoutReplacing(from, to), result);
        // The source stays in place exactly when the rename was refused.
        QCOMPARE(QFile::exists(from), result != 0);
        if (result == 0) {
            QFile moved(to);
            QVERIFY(moved.open(QIODevice::ReadOnly));
            QCOMPARE(moved.readAll(), QByteArray("moved"));
        } else if (atTarget == "file") {
            QFile taken(to);
            QVERIFY(taken.open(QIODevice::ReadOnly));
            QCOMPARE(taken.readAll(), QByteArray("taken"));
        }
        QFile::remove(from);
        QFile::remove(to);
        QDir().rmdir(to);
    }

    // Whether a file may be written gets the system's answer, also where a filter refuses
    // the call that asks with the effective rights: the older call answers then. A
    // read-only file is asked about as a user without root meets it.
    void askingWhetherAFileMayBeWritten_data()
    {
        QTest::addColumn<QString>("there");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<int>("result");
        QTest::newRow("a file") << "file" << false << 0;
        QTest::newRow("a read-only file") << "read-only file" << false << EACCES;
        QTest::newRow("nothing") << "" << false << ENOENT;
        QTest::newRow("a file, the call filtered") << "file" << true << 0;
        QTest::newRow("a read-only file, the call filtered")
            << "read-only file" << true << EACCES;
        QTest::newRow("nothing, the call filtered") << "" << true << ENOENT;
    }
    void askingWhetherAFileMayBeWritten()
    {
        QFETCH(QString, there);
        QFETCH(bool, filtered);
        QFETCH(int, result);
        const bool readOnly = there == "read-only file";
        if (readOnly) {
            // As root the older call answers for the real user, which may write a 0444 file, so
            // that row cannot show EACCES and is skipped.
            const QString why = filtered && getuid() == 0
                ? QStringLiteral("the older call answers for the real user, root")
                : whyOwnerRightsAreNotAsked();
            if (!why.isEmpty())
                QSKIP(qPrintable("a read-only file refuses only who meets its modes; " + why));
        }
        const QString name = QDir::current().absoluteFilePath("asked.txt");
        QFile::remove(name);
        if (!there.isEmpty()) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (readOnly)
            QCOMPARE(chmod(QFile::encodeName(name).constData(), 0444), 0);
        int refusal = -1;
        {
            // Built only for read-only rows and destroyed at the block's end, before the
            // comparison.
            std::optional<OwnerRightsOnly> asAUser;
            if (readOnly)
                asAUser.emplace();
            g_refuseEffectiveRights = filtered;
            refusal = platform::writeRefusal(name);
            // Cleared before the check, because a failing QCOMPARE returns at once and would
            // otherwise leave later faccessat calls refused.
            g_refuseEffectiveRights = false;
        }
        // The result is an errno value: 0 when writing is allowed, EACCES for the read-only file,
        // ENOENT when nothing is there.
        QCOMPARE(refusal, result);
        QFile::remove(name);
    }
};

QTEST_GUILESS_MAIN(TestFileSync)
#include "tst_file_sync.moc"
