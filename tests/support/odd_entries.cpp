/*
 * Creates unusual directory entries for tests, chosen by a kind name, and checks what lies at a
 * path without following links.
 */
#include "tests/support/odd_entries.h"

#include "tests/support/file_content.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool makePipe(const QString& path)
{
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL that the zeroed address supplies; a longer path
    // fails instead of being cut short.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int bound = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made =
        bound >= 0 && bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Closing the socket leaves its file in place, which is all the caller needs.
    if (bound >= 0)
        close(bound);
    return made;
}

} // namespace

bool placeOddEntry(const QString& path, const QString& kind, const QString& target,
                   const QByteArray& content)
{
    if (kind == QLatin1String("pipe"))
        return makePipe(path);
    if (kind == QLatin1String("socket"))
        return makeSocket(path);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) && writeContent(path + QStringLiteral("/inside"), "inside");
    if (kind == QLatin1String("link to a device"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    // "link" and "link to a pipe" first create their target, then fall through to the shared link
    // step below.
    if (kind == QLatin1String("link") && !writeContent(target, content))
        return false;
    if (kind == QLatin1String("link to a pipe") && !makePipe(target))
        return false;
    // A kind without "link" in its name, or an empty target, gives false; any other link kind
    // links to the target as it stands, present or not.
    return kind.contains(QLatin1String("link")) && !target.isEmpty() && QFile::link(target, path);
}

bool isThere(const QString& path)
{
    struct stat info{};
    // lstat also finds a dangling link, which stat would report as missing.
    return lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isPipe(const QString& path)
{
    struct stat info{};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}
