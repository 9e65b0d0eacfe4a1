#include "platform/shell.h"

#include "platform/program_icons.h"
#include "platform/program_start.h"
#include "platform/shell_link_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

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

// The opener's process number once it runs, or -1 when there is none to start. Its verdict
// is not waited for here. `argument` is an absolute path or an encoded web address, so the
// opener never reads it as an option.
qint64 startOpener(const QString& argument)
{
    const QString opener = QStandardPaths::findExecutable(QString::fromLatin1(kDefaultHandler));
    if (opener.isEmpty())
        return -1;
    int error = 0;
    return startChildProgram(opener, {argument}, &error);
}

// Left to run as long as the handler it started; never ended from here.
void leaveRunning(qint64 opener)
{
    watchChildEnd(opener, nullptr);
}

int openerVerdict(int exitCode)
{
    switch (exitCode) {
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

int openWithDesktop(const QString& absolute)
{
    const qint64 opener = startOpener(absolute);
    if (opener < 0)
        return SHELL_ERROR_NO_ASSOCIATION;
    int exitCode = -1;
    if (!waitForChildEnd(opener, kOpenerVerdictMs, &exitCode)) {
        leaveRunning(opener);
        return SHELL_OK;
    }
    return openerVerdict(exitCode);
}

void openWithDesktopAsync(const QString& argument, QObject* receiver, const ShellResultHandler& done)
{
    const qint64 opener = startOpener(argument);
    if (opener < 0) {
        done(SHELL_ERROR_NO_ASSOCIATION);
        return;
    }
    // Whichever comes first, the opener's end or the end of its time, gives the one result.
    // It is queued, so that a handler running a loop of its own (a message box) does not run
    // it inside the watch of the opener.
    const QPointer<QObject> target(receiver != nullptr ? receiver : QCoreApplication::instance());
    auto reported = std::make_shared<bool>(false);
    auto report = [=](int result) {
        if (*reported || target.isNull())
            return;
        *reported = true;
        QMetaObject::invokeMethod(
            target.data(), [done, result] { done(result); }, Qt::QueuedConnection);
    };
    watchChildEnd(opener, [report](int exitCode) { report(openerVerdict(exitCode)); });
    QTimer::singleShot(kOpenerVerdictMs, target.data(), [report] { report(SHELL_OK); });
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

// Handed to the desktop's opener rather than decided here.
const int kForOpener = -1;

// The result of opening `file` where it needs no opener; kForOpener, with the path to give
// it in `forOpener`, where it does.
int openPath(const QString& file, QString* forOpener)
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
        return startDetachedProgram(absolute, QStringList()) == 0 ? SHELL_OK : SHELL_ERROR_BAD_FORMAT;
    if (!info.isReadable())
        return SHELL_ERROR_ACCESS_DENIED;
    *forOpener = absolute;
    return kForOpener;
}

int openFile(const QString& file, QString* forOpener)
{
    // A shortcut file opens what it points to, so a target that is gone is reported as
    // such rather than handing the shortcut itself to the desktop. One level only.
    const QFileInfo info(file);
    if (isShortcutFile(info)) {
        const QString target = shortcutTarget(file);
        if (!target.isEmpty())
            return openPath(target, forOpener);
    }
    return openPath(file, forOpener);
}

} // namespace

int shellExecute(const QString& file, int showCommand)
{
    // Started programs and handlers choose their own window state here.
    Q_UNUSED(showCommand);
    QString forOpener;
    const int result = openFile(file, &forOpener);
    return result == kForOpener ? openWithDesktop(forOpener) : result;
}

void shellExecuteAsync(const QString& file, int showCommand, QObject* receiver, ShellResultHandler done)
{
    Q_UNUSED(showCommand);
    if (!done)
        done = [](int) {};
    QString forOpener;
    const int result = openFile(file, &forOpener);
    if (result == kForOpener)
        openWithDesktopAsync(forOpener, receiver, done);
    else
        done(result);
}

void openUrlAsync(const QUrl& url, QObject* receiver, ShellResultHandler done)
{
    if (!done)
        done = [](int) {};
    // Without a scheme the opener would look for a file of that name. The encoded form
    // starts with the scheme's letter and is plain ASCII.
    if (!url.isValid() || url.scheme().isEmpty()) {
        done(SHELL_ERROR_FILE_NOT_FOUND);
        return;
    }
    openWithDesktopAsync(QString::fromLatin1(url.toEncoded()), receiver, done);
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
