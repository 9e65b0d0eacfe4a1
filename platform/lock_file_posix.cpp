#include "platform/lock_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// The lock file at name opened without waiting (something other than a file in its place
// must not hang the start) and locked here when nobody else holds it: kLockedHere, with
// *descriptor open and *opened its state. Else 1: there is none. 0: its holder has it, or it
// changed less than quietMs ago. -1: it can't be told.
constexpr int kLockedHere = 2;

int lockIfUnheld(const QByteArray& name, int quietMs, int* descriptor, struct stat* opened)
{
    *descriptor = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (*descriptor < 0)
        return errno == ENOENT ? 1 : -1;
    int result = -1;
    if (fstat(*descriptor, opened) != 0 || !S_ISREG(opened->st_mode)) {
        // swapped for something else since the caller's look; the next round tells
    } else if (changedWithin(*opened, quietMs)) {
        result = 0;
    } else if (flock(*descriptor, LOCK_EX | LOCK_NB) != 0) {
        result = errno == EWOULDBLOCK ? 0 : -1;
    } else {
        return kLockedHere;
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

int clearNonLockFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there{};
    // What can't be looked at is left to the lock, which says what it makes of it.
    if (lstat(name.constData(), &there) != 0 || S_ISREG(there.st_mode))
        return 1;
    if (S_ISDIR(there.st_mode))
        return -2;
    // Two processes that both found this must not both remove it: the second would remove
    // the lock file that the first made in its place. They take turns on the folder's own
    // lock and look again under it. No start makes anything but a regular file here, and the
    // folder is the user's own: removing the name touches nothing else, a link's target least.
    const int folder = open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0 && flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(folder);
        return 0;
    }
    int result = 1;
    if (lstat(name.constData(), &there) == 0 && !S_ISREG(there.st_mode)) {
        if (S_ISDIR(there.st_mode) || (unlink(name.constData()) != 0 && errno != ENOENT))
            result = -2;
    }
    if (folder >= 0)
        close(folder);
    return result;
}

int removeUnheldLockFile(const QString& path, int quietMs)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there{};
    if (lstat(name.constData(), &there) != 0)
        return errno == ENOENT ? 1 : -1;
    if (!S_ISREG(there.st_mode))
        return clearNonLockFile(path);
    int descriptor = -1;
    struct stat opened{};
    int result = lockIfUnheld(name, quietMs, &descriptor, &opened);
    if (result != kLockedHere)
        return result;
    // Holding the file's lock, nobody else removes it; but the name may already belong to a
    // new file, which is not ours to remove.
    struct stat named{};
    if (lstat(name.constData(), &named) != 0)
        result = errno == ENOENT ? 1 : -1;
    else if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        result = 1;
    else
        result = unlink(name.constData()) == 0 || errno == ENOENT ? 1 : -1;
    close(descriptor);
    return result;
}

int lockFileHeld(const QString& path, int quietMs)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there{};
    if (lstat(name.constData(), &there) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISREG(there.st_mode))
        return 0;
    int descriptor = -1;
    struct stat opened{};
    const int result = lockIfUnheld(name, quietMs, &descriptor, &opened);
    if (result != kLockedHere)
        return result == 1 ? 0 : result == 0 ? 1 : -1;
    close(descriptor);
    return 0;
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

} // namespace platform
