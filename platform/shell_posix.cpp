#include "platform/shell.h"

#include "platform/program_icons.h"
#include "platform/shell_link_file.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace platform {

namespace {

// The desktop's handler for folders and documents.
const char kDefaultHandler[] = "xdg-open";

// How long an open waits for the desktop's opener to say how it went. Openers that hand the
// path to the running desktop answer at once; a bare one runs the handler itself and only
// ends with it, so one still at work by then has found and started a handler.
const int kOpenerVerdictMs = 2000;

// The opener's exit codes that name a failure.
const int kOpenerFileMissing = 2;
const int kOpenerNoMethod = 3;

int openWithDesktop(const QString& absolute)
{
    auto* opener = new QProcess;
    opener->setProgram(QString::fromLatin1(kDefaultHandler));
    opener->setArguments({absolute});
    // A handler run in the foreground must not take over the terminal the program came from.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        return SHELL_ERROR_NO_ASSOCIATION;
    }
    if (!opener->waitForFinished(kOpenerVerdictMs)) {
        // Left to run as long as the handler it started; never killed from here.
        QObject::connect(opener, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), opener,
                         &QObject::deleteLater);
        return SHELL_OK;
    }
    const int code = opener->exitStatus() == QProcess::NormalExit ? opener->exitCode() : -1;
    delete opener;
    switch (code) {
    case 0:
        return SHELL_OK;
    case kOpenerFileMissing:
        return SHELL_ERROR_FILE_NOT_FOUND;
    case kOpenerNoMethod:
        return SHELL_ERROR_NO_ASSOCIATION;
    default: // a handler that failed, bad arguments, a crash
        return SHELL_ERROR_ASSOCIATION_INCOMPLETE;
    }
}

// Calls `read` on the mapped contents of a regular file; `fallback` for anything else
// (missing, a folder, a device or pipe that must not be opened, an empty file).
template <typename Result, typename Read>
Result readMapped(const QString& path, Result fallback, Read read)
{
    if (!QFileInfo(path).isFile())
        return fallback;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return fallback;
    const uchar* data = file.map(0, file.size());
    if (data == nullptr)
        return fallback;
    const Result result = read(ByteView(data, file.size()));
    file.unmap(const_cast<uchar*>(data));
    return result;
}

bool isShortcutFile(const QFileInfo& info)
{
    return !info.isSymLink() && info.isFile()
        && info.suffix().compare(QLatin1String("lnk"), Qt::CaseInsensitive) == 0;
}

int openPath(const QString& file)
{
    if (file.isEmpty())
        return SHELL_ERROR_FILE_NOT_FOUND;
    const QFileInfo info(file);
    if (!info.exists())
        return QFileInfo(info.absolutePath()).isDir() ? SHELL_ERROR_FILE_NOT_FOUND
                                                      : SHELL_ERROR_PATH_NOT_FOUND;

    // Always the absolute path: a relative name would be looked up on PATH, and one
    // starting with '-' would read as an option to the handler.
    const QString absolute = info.absoluteFilePath();
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(absolute, QStringList()) ? SHELL_OK : SHELL_ERROR_BAD_FORMAT;
    if (!info.isReadable())
        return SHELL_ERROR_ACCESS_DENIED;
    return openWithDesktop(absolute);
}

} // namespace

int shellExecute(const QString& file, int showCommand)
{
    // Started programs and handlers choose their own window state here.
    Q_UNUSED(showCommand);
    // A shortcut file opens what it points to, so a target that is gone is reported as
    // such rather than handing the shortcut itself to the desktop. One level only.
    const QFileInfo info(file);
    if (isShortcutFile(info)) {
        const QString target = shortcutTarget(file);
        if (!target.isEmpty())
            return openPath(target);
    }
    return openPath(file);
}

int programIconCount(const QString& path)
{
    return readMapped(path, 0, [](const ByteView& bytes) { return peIconGroupCount(bytes); });
}

QByteArray programIcon(const QString& path, int side)
{
    return readMapped(path, QByteArray(), [side](const ByteView& bytes) { return peFirstIcon(bytes, side); });
}

QString shortcutTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return info.symLinkTarget();
    if (!isShortcutFile(info))
        return {};
    return shellLinkLocalTarget(path);
}

} // namespace platform
