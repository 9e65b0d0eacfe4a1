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

int removeUnheldLockFile(const QString& path, int quietMs)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there{};
    if (lstat(name.constData(), &there) != 0)
        return errno == ENOENT ? 1 : -1;
    if (S_ISDIR(there.st_mode))
        return -2;
    // No start makes anything but a regular file here, so nobody can be holding this. The
    // folder is the user's own: removing the name touches nothing else, a link's target least.
    if (!S_ISREG(there.st_mode)) {
        if (unlink(name.constData()) == 0 || errno == ENOENT)
            return 1;
        return -2;
    }
    // Not blocking: something other than a file in its place must not hang the start.
    const int descriptor = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return errno == ENOENT ? 1 : -1;
    int result = -1;
    struct stat opened{};
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        // swapped for something else since the look above; the next round tells
    } else if (changedWithin(opened, quietMs)) {
        result = 0;
    } else if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        result = errno == EWOULDBLOCK ? 0 : -1;
    } else {
        // Holding the file's lock, nobody else removes it; but the name may already belong
        // to a new file, which is not ours to remove.
        struct stat named{};
        if (lstat(name.constData(), &named) != 0)
            result = errno == ENOENT ? 1 : -1;
        else if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
            result = 1;
        else
            result = unlink(name.constData()) == 0 || errno == ENOENT ? 1 : -1;
    }
    close(descriptor);
    return result;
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
