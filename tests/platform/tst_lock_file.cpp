/*
 * Tests the platform lock-file helpers inside a scratch working directory. usePrivateFolder
 * decides whether a path may hold the instance lock, and creates it or tightens it to 0700 only
 * when asked to make it. removeUnheldLockFile deletes a lock file only when no process holds it
 * and it has been quiet long enough, and it reports the place as Free, Busy or Blocked. Each row
 * builds one kind of object at the path, runs the helper, then checks the verdict and what mode,
 * if any, is left there.
 */
#include "platform/lock_file.h"
#include "tests/support/file_content.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::LockPlace;
// Lets LockPlace values travel through QTest data columns.
Q_DECLARE_METATYPE(LockPlace)

class TestLockFile : public QObject
{
    Q_OBJECT

private slots:
    // Where the instance lock may live: only a folder of the user's own that nobody else
    // can enter.
    void privateFolders_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("make");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("modeAfter"); // -1: nothing there
        QTest::newRow("missing, made") << "" << "lock" << true << true << 0700;
        QTest::newRow("missing, made with its parents") << "" << "a/b/lock" << true << true << 0700;
        QTest::newRow("missing, not to be made") << "" << "lock" << false << false << -1;
        QTest::newRow("ours and private") << "dir700" << "lock" << false << true << 0700;
        // make also allows tightening: an owned 0755 folder becomes 0700 and is accepted. With
        // make false, the same folder is refused and left at 0755.
        QTest::newRow("ours but open, tightened") << "dir755" << "lock" << true << true << 0700;
        QTest::newRow("ours but open, not ours to change") << "dir755" << "lock" << false << false << 0755;
        QTest::newRow("a file in its place") << "file" << "lock" << true << false << 0644;
        // The mode checked is the link's own 0777, not its private target's, and the path is
        // refused even though the target is the test's.
        QTest::newRow("a link to a folder of ours") << "link" << "lock" << true << false << 0777;
        QTest::newRow("another user's") << "foreign" << "lock" << true << false << 0700;
        // A relative path is refused even with make set. The final check looks at the absolute
        // path under the working directory, which stays absent.
        QTest::newRow("relative") << "" << "relative" << true << false << -1;
    }
    void privateFolders()
    {
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(bool, make);
        QFETCH(bool, usable);
        QFETCH(int, modeAfter);
        const ScopedWorkingDir here;
        const QString folder = QDir::current().absoluteFilePath(path);
        if (setup.startsWith(QLatin1String("dir")) || setup == QLatin1String("foreign")) {
            QVERIFY(QDir().mkpath(folder));
            // Both dir setups and foreign start as a real folder; only dir755 is left open to
            // others.
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), setup == "dir755" ? 0755 : 0700), 0);
        }
        // Handing a folder to other ids needs root, so without it this row is skipped rather than
        // failed.
        if (setup == QLatin1String("foreign")
            && chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
            QSKIP("only root can give a folder to another user");
        if (setup == QLatin1String("file")) {
            QVERIFY(writeContent(folder, "x"));
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0644), 0);
        }
        if (setup == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(QStringLiteral("target")));
            QCOMPARE(chmod("target", 0700), 0);
            // The link sits at the checked path and points at a 0700 folder that belongs to the
            // test.
            QVERIFY(QFile::link(QDir::current().absoluteFilePath(QStringLiteral("target")), folder));
        }
        // The relative row passes its bare name and every other row passes the absolute path. A
        // non-zero result means the folder may be used.
        const int result = platform::usePrivateFolder(path == "relative" ? path : folder, make);
        QCOMPARE(result != 0, usable);
        QCOMPARE(modeOf(folder), modeAfter);
    }

    // A lock file goes only when nobody holds it, and not while a start that has just made
    // it may still be about to lock it. What is no regular file is no lock: it goes, unless
    // it is a folder, and a link goes without its target.
    void removingUnheldLockFiles_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<LockPlace>("result");
        QTest::addColumn<bool>("kept");
        const QByteArray record("999999999\nquorvel-assistant\nhost\n");
        QTest::newRow("record of a holder that ended") << "old" << record << 3000 << LockPlace::Free << false;
        QTest::newRow("empty, left long ago") << "old" << QByteArray() << 3000 << LockPlace::Free << false;
        QTest::newRow("garbage, left long ago") << "old" << QByteArray("\x01\xfe garbage") << 3000 << LockPlace::Free << false;
        QTest::newRow("held by a running holder") << "held" << QByteArray() << 3000 << LockPlace::Busy << true;
        QTest::newRow("held, its record overwritten") << "held" << QByteArray("garbage") << 3000 << LockPlace::Busy << true;
        // A file written just now, checked against 60 seconds of quiet, is still too fresh: a
        // start may be about to lock it, so it is kept and reported Busy.
        QTest::newRow("made just now, not locked yet") << "new" << QByteArray() << 60000 << LockPlace::Busy << true;
        QTest::newRow("not there") << "none" << QByteArray() << 3000 << LockPlace::Free << false;
        QTest::newRow("a folder in its place") << "folder" << QByteArray() << 3000 << LockPlace::Blocked << true;
        QTest::newRow("a pipe in its place") << "pipe" << QByteArray() << 3000 << LockPlace::Free << false;
        QTest::newRow("a dangling link in its place") << "dangling link" << QByteArray() << 3000 << LockPlace::Free << false;
        QTest::newRow("a link to a file of the user's")
            << "link to a file" << QByteArray("the user's own notes\n") << 3000 << LockPlace::Free << false;
    }
    void removingUnheldLockFiles()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, content);
        QFETCH(int, quietMs);
        QFETCH(LockPlace, result);
        QFETCH(bool, kept);
        const ScopedWorkingDir here;
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("instance.lock"));
        std::unique_ptr<QLockFile> holder;
        if (setup == QLatin1String("held")) {
            holder = std::make_unique<QLockFile>(path);
            // tryLock(0) either takes the lock at once or fails.
            QVERIFY(holder->tryLock(0));
            // Overwriting the record and ageing the file leave the lock itself held. Only the
            // lock, not the content or the age, can then keep the file.
            if (!content.isEmpty())
                QVERIFY(writeContent(path, content));
            QVERIFY(setChangedAgo(path, 3600)); // as if the holder had run for an hour
        } else if (setup == QLatin1String("old") || setup == QLatin1String("new")) {
            QVERIFY(writeContent(path, content));
            if (setup == QLatin1String("old")) // left by a process that ended an hour ago
                QVERIFY(setChangedAgo(path, 3600)); // as if the holder had run for an hour
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (setup == QLatin1String("pipe")) {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        // The file a link leads to.
        const QString target = QDir::current().absoluteFilePath(QStringLiteral("notes.txt"));
        if (setup == QLatin1String("link to a file"))
            QVERIFY(writeContent(target, content));
        // Both link rows make instance.lock a symbolic link to notes.txt; for the dangling one,
        // notes.txt is never written.
        if (setup.contains(QLatin1String("link")))
            QVERIFY(QFile::link(target, path));

        // 3000 ms of quiet against files aged an hour lets the old rows count as left behind.
        QCOMPARE(platform::removeUnheldLockFile(path, quietMs), result);
        // kept means anything at all, even a link, is still at the path.
        QCOMPARE(modeOf(path) >= 0, kept);
        if (setup == QLatin1String("link to a file")) {
            // The link goes, but the user's file behind it keeps its content; there is no holder
            // to check, hence the early return.
            QCOMPARE(contentOf(target), content);
            return;
        }
        if (holder) {
            // The holder still has its lock: a second one does not get it.
            QLockFile other(path);
            other.setStaleLockTime(0);
            QVERIFY(!other.tryLock(0));
            // When the holder unlocks, its file goes with it, which shows the file left at the
            // path was still the holder's own.
            holder->unlock();
            QVERIFY(!QFile::exists(path));
        }
    }
};

QTEST_GUILESS_MAIN(TestLockFile)
#include "tst_lock_file.moc"
