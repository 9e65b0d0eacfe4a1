#include "platform/file_sync.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int flushFileBuffers(int descriptor)
{
    if (descriptor < 0)
        return 0;
    int rc;
    do {
        rc = fsync(descriptor);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 1 : 0;
}

int flushFolder(const QString& folder)
{
    const int descriptor = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    const int result = flushFileBuffers(descriptor);
    close(descriptor);
    return result;
}

int renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Some sandboxes' system-call filters refuse the call as not permitted; a rename the
    // system does refuse says so again below.
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM)
        return errno;
    // A file system or a filter that can't refuse to replace: look first, as well as it can
    // be done.
    struct stat taken{};
    if (lstat(target.constData(), &taken) == 0)
        return EEXIST;
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int writeRefusal(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    // The effective rights: access() asks with the real ones, and for root with the
    // permitted capabilities even after the effective ones were dropped.
    if (faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
        return 0;
    // A filter that refuses the newer call as not permitted: the older one still answers.
    if (errno == EPERM && access(name.constData(), W_OK) == 0)
        return 0;
    return errno;
}

} // namespace platform
