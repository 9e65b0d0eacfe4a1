#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;
class QUrl;

// The shell services the list of applications relies on, in the words its callers use:
// open a path with its default action, read a program file's own icons, follow a shortcut.
namespace platform {

// Show commands of the open call.
enum ShowCommand { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3 };

// Results of shellExecute: above 32 is success, 32 or less names the failure.
enum ShellResult {
    SHELL_ERROR_FILE_NOT_FOUND = 2, // the file is missing
    SHELL_ERROR_PATH_NOT_FOUND = 3, // a folder on the way to it is missing
    SHELL_ERROR_ACCESS_DENIED = 5,  // it cannot be read
    SHELL_ERROR_BAD_FORMAT = 11,    // a program that would not start
    SHELL_ERROR_ASSOCIATION_INCOMPLETE = 27, // the handler found failed
    SHELL_ERROR_NO_ASSOCIATION = 31, // no handler for folders and documents
    SHELL_OK = 42
};

// Opens `file` (a folder, a document or a program, in the form with forward slashes) with
// its default action. Programs start on their own; folders and documents go to the
// desktop's opener, whose verdict (no handler, a missing file, a handler that failed) the
// calling thread waits for, two seconds at most; a .lnk shortcut opens the local path it
// records. Both are started as a desktop launcher starts them (platform/program_start.h):
// they run on after the call, are never waited for to end, and outlive this program.
int shellExecute(const QString& file, int showCommand);

// Told the result of an open, as shellExecute would have returned it.
using ShellResultHandler = std::function<void(int result)>;

// Opens `file` as shellExecute does, without waiting for the desktop's opener: the calling
// thread, which must run an event loop, goes on at once. `done` (which may be empty) is
// called once on that thread: before this returns when the result is known without the
// opener (a missing path, a program started or not, no opener at all), otherwise from the
// event loop when the opener reports or its two seconds are over. `receiver`, an object of
// the calling thread, bounds the wait: once it is destroyed, `done` is not called.
void shellExecuteAsync(const QString& file, int showCommand, QObject* receiver = nullptr,
                       ShellResultHandler done = ShellResultHandler());

// Opens the web address `url` with the desktop's opener, started as shellExecuteAsync starts
// it, which is given the address in its encoded form. `done` is told as there: SHELL_OK once
// the opener has taken it (ended with success, or still at work after its two seconds),
// else the failure. An address without a scheme is no web address, as the opener would take
// it for a file (or, starting with '-', for an option): SHELL_ERROR_FILE_NOT_FOUND, told
// before this returns, with nothing started.
void openUrlAsync(const QUrl& url, QObject* receiver = nullptr,
                  ShellResultHandler done = ShellResultHandler());

// How many icons (icon groups) the program file at `path` carries; 0 for a file that is
// missing, unreadable, not a program or without icons.
int programIconCount(const QString& path);

// The size Windows calls an icon's large size.
const int kLargeIconSide = 32;

// The first icon of the program file at `path`, in the stored size nearest to `side` by
// `side`, as the bytes of a complete .ico file holding that one image. Empty when the file
// carries no usable icon.
QByteArray programIcon(const QString& path, int side);

// What a shortcut points to: a symbolic link's target, or the local path recorded in a
// .lnk shortcut file, with forward slashes. Empty for anything else and for a shortcut
// that records no local path.
QString shortcutTarget(const QString& path);

} // namespace platform
