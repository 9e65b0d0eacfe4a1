#include "platform/lock_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

bool changedWithin(const struct stat& info, int ms)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long age = (now.tv_sec - info.st_mtim.tv_sec) * 1000LL
                          + (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000;
    // A clock set back makes the age negative; the file is then no fresher than its distance.
    return std::llabs(age) < ms;
}

// The regular file at name opened for a look at its lock, without following a link or
// waiting (something other than a file in its place must not hang the start). A file of the
// user's own that its mode keeps closed is opened with the owner's read right added for the
// moment it takes: the owner may change its mode anyway, and a name in the user's own folder
// is all it is. The right is added on the file opened itself, never through a link.
int openForLook(const QByteArray& name, const struct stat& there)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    const int descriptor = open(name.constData(), flags | O_NOFOLLOW);
    if (descriptor >= 0 || errno != EACCES || there.st_uid != geteuid()
        || (there.st_mode & S_IRUSR) != 0)
        return descriptor;
    const int pinned = open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pinned < 0)
        return -1;
    struct stat info{};
    int reopened = -1;
    int error = EACCES;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(pinned);
    if (fstat(pinned, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
        && chmod(self.constData(), (info.st_mode & 07777) | S_IRUSR) == 0) {
        reopened = open(self.constData(), flags);
        error = errno;
        chmod(self.constData(), info.st_mode & 07777);
    }
    close(pinned);
    errno = error;
    return reopened;
}

enum class Listed { Yes, No, CantTell };

// Whether the field of the kernel's lock table that names a file ("major:minor:inode", the
// first two in hexadecimal) names the one that info describes.
bool namesFile(const QByteArray& field, const struct stat& info)
{
    unsigned fieldMajor = 0, fieldMinor = 0;
    unsigned long long inode = 0;
    int used = 0;
    return std::sscanf(field.constData(), "%x:%x:%llu%n", &fieldMajor, &fieldMinor, &inode, &used) == 3
           && used == field.size() && fieldMajor == major(info.st_dev)
           && fieldMinor == minor(info.st_dev) && inode == info.st_ino;
}

// Whether the kernel's table of locks lists a lock on the file that info describes, one in
// folder. Its word is certain only where it lists every process's locks, as it does for a
// process of the machine's first process namespace (a sandbox's table leaves out the locks
// of the processes outside), and where it names files as fstat does: a lock of our own on a
// nameless file in the same folder must show there under that file's name.
Listed lockTableLists(const QByteArray& folder, const struct stat& info)
{
    // The first process namespace has this number on every kernel that has namespaces.
    static const char kFirstProcessNamespace[] = "pid:[4026531836]";
    char space[64] = {};
    if (readlink("/proc/self/ns/pid", space, sizeof space - 1) <= 0
        || std::strcmp(space, kFirstProcessNamespace) != 0)
        return Listed::CantTell;
    const int probe = open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0)
        return Listed::CantTell;
    struct stat probed{};
    bool probeSeen = false, listed = false;
    QFile table(QStringLiteral("/proc/locks"));
    if (fstat(probe, &probed) == 0 && flock(probe, LOCK_EX | LOCK_NB) == 0
        && table.open(QIODevice::ReadOnly)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:2d:5678 0 EOF"; a "->" after the number marks
        // a request that waits, not a lock held.
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 6 || fields.at(1) == "->")
                continue;
            probeSeen = probeSeen || namesFile(fields.at(5), probed);
            listed = listed || namesFile(fields.at(5), info);
        }
    }
    close(probe);
    if (!probeSeen)
        return Listed::CantTell;
    return listed ? Listed::Yes : Listed::No;
}

// A lock file that lstat found as there but this user can't open: Busy, Free, or
// Unreadable when who holds it can't be told.
LockPlace unopenedLockState(const QByteArray& name, const struct stat& there, int quietMs)
{
    if (changedWithin(there, quietMs))
        return LockPlace::Busy;
    const QString folder = QFileInfo(QFile::decodeName(name)).absolutePath();
    const Listed listed = lockTableLists(QFile::encodeName(folder), there);
    if (listed == Listed::CantTell)
        return LockPlace::Unreadable;
    return listed == Listed::Yes ? LockPlace::Busy : LockPlace::Free;
}

// The lock file at name, which lstat found as there, locked here when nobody else holds it:
// Free with *descriptor open and *opened its state. Free with no descriptor: it is gone, or
// this user can't open it and nobody holds it for certain. Busy: its holder has it, or it
// changed less than quietMs ago. Unknown or Unreadable: it can't be told.
LockPlace lockIfUnheld(const QByteArray& name, const struct stat& there, int quietMs,
                       int* descriptor, struct stat* opened)
{
    *opened = there;
    *descriptor = openForLook(name, there);
    if (*descriptor < 0) {
        if (errno == ENOENT)
            return LockPlace::Free;
        return errno == EACCES || errno == EPERM ? unopenedLockState(name, there, quietMs)
                                                 : LockPlace::Unknown;
    }
    LockPlace result = LockPlace::Unknown;
    if (fstat(*descriptor, opened) != 0 || !S_ISREG(opened->st_mode)) {
        // swapped for something else since the caller's look; the next round tells
    } else if (changedWithin(*opened, quietMs)) {
        result = LockPlace::Busy;
    } else if (flock(*descriptor, LOCK_EX | LOCK_NB) != 0) {
        result = errno == EWOULDBLOCK ? LockPlace::Busy : LockPlace::Unknown;
    } else {
        return LockPlace::Free;
    }
    close(*descriptor);
    *descriptor = -1;
    return result;
}

} // namespace

unsigned userId()
{
    return geteuid();
}

int usePrivateFolder(const QString& folder, bool make)
{
    if (!QDir::isAbsolutePath(folder))
        return 0;
    const QByteArray name = QFile::encodeName(folder);
    struct stat info{};
    if (lstat(name.constData(), &info) != 0) {
        if (errno != ENOENT || !make || !QDir().mkpath(QFileInfo(folder).absolutePath()))
            return 0;
        if (mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return 0;
        if (lstat(name.constData(), &info) != 0)
            return 0;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return 0;
    if ((info.st_mode & 07777) != 0700 && (!make || chmod(name.constData(), 0700) != 0))
        return 0;
    return access(name.constData(), W_OK | X_OK) == 0 ? 1 : 0;
}

LockPlace clearNonLockFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there{};
    // What can't be looked at is left to the lock, which says what it makes of it.
    if (lstat(name.constData(), &there) != 0 || S_ISREG(there.st_mode))
        return LockPlace::Free;
    if (S_ISDIR(there.st_mode))
        return LockPlace::Blocked;
    // Two processes that both found this must not both remove it: the second would remove
    // the lock file that the first made in its place. They take turns on the folder's own
    // lock and look again under it. No start makes anything but a regular file here, and the
    // folder is the user's own: removing the name touches nothing else, a link's target least.
    const int folder = open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0 && flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(folder);
        return LockPlace::Busy;
    }
    LockPlace result = LockPlace::Free;
    if (lstat(name.constData(), &there) == 0 && !S_ISREG(there.st_mode)) {
        if (S_ISDIR(there.st_mode) || (unlink(name.constData()) != 0 && errno != ENOENT))
            result = LockPlace::Blocked;
    }
    if (folder >= 0)
        close(folder);
    return result;
}

LockPlace removeUnheldLockFile(const QString& path, int quietMs)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there{};
    if (lstat(name.constData(), &there) != 0)
        return errno == ENOENT ? LockPlace::Free : LockPlace::Unknown;
    if (!S_ISREG(there.st_mode))
        return clearNonLockFile(path);
    int descriptor = -1;
    struct stat looked{};
    LockPlace result = lockIfUnheld(name, there, quietMs, &descriptor, &looked);
    if (result != LockPlace::Free)
        return result;
    // Holding the file's lock, or knowing that nobody holds the file, which only a start
    // holding the guard could lock now, nobody else removes it; but the name may already
    // belong to a new file, which is not ours to remove.
    struct stat named{};
    if (lstat(name.constData(), &named) != 0)
        result = errno == ENOENT ? LockPlace::Free : LockPlace::Unknown;
    else if (named.st_dev != looked.st_dev || named.st_ino != looked.st_ino)
        result = LockPlace::Free;
    else if (unlink(name.constData()) != 0 && errno != ENOENT)
        result = LockPlace::Unknown;
    if (descriptor >= 0)
        close(descriptor);
    return result;
}

LockPlace lockFileState(const QString& path, int quietMs)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there{};
    if (lstat(name.constData(), &there) != 0)
        return errno == ENOENT ? LockPlace::Free : LockPlace::Unknown;
    if (!S_ISREG(there.st_mode))
        return LockPlace::Free;
    int descriptor = -1;
    struct stat looked{};
    const LockPlace result = lockIfUnheld(name, there, quietMs, &descriptor, &looked);
    if (descriptor >= 0)
        close(descriptor);
    return result;
}

qint64 lockFileRecordedProcess(const QString& path)
{
    const int descriptor =
        open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return 0;
    struct stat info{};
    QByteArray record;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        // The record's first line is its holder's process number.
        char bytes[64];
        const ssize_t count = read(descriptor, bytes, sizeof bytes);
        if (count > 0)
            record = QByteArray(bytes, int(count));
    }
    close(descriptor);
    const int end = record.indexOf('\n');
    bool number = false;
    const qint64 pid = end > 0 ? record.left(end).toLongLong(&number) : 0;
    return number && pid > 0 ? pid : 0;
}

QString entryKind(const QString& path)
{
    struct stat info{};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    switch (info.st_mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("a file");
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    case S_IFIFO:
        return QStringLiteral("a pipe");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("a device");
    }
}

QString unreadableReason(const QString& path)
{
    const int descriptor =
        open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor >= 0) {
        close(descriptor);
        return QString();
    }
    return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
}

QString ownerName(const QString& path)
{
    struct stat info{};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    const passwd* user = getpwuid(info.st_uid);
    return user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(info.st_uid);
}

} // namespace platform
