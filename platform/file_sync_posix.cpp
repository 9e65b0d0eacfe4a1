#include "platform/file_sync.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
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

} // namespace platform
