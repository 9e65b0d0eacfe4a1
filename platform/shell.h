#pragma once

#include <QByteArray>
#include <QString>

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
    SHELL_ERROR_NO_ASSOCIATION = 31, // no handler for folders and documents
    SHELL_OK = 42
};

// Opens `file` (a folder, a document or a program, in the form with forward slashes) with
// its default action. Programs start on their own; folders and documents go to the
// desktop's default handler; a .lnk shortcut opens the local path it records. Nothing
// started is waited for.
int shellExecute(const QString& file, int showCommand);

// How many icons (icon groups) the program file at `path` carries; 0 for a file that is
// missing, unreadable, not a program or without icons.
int programIconCount(const QString& path);

// The first icon of the program file at `path`, in its large size (32 by 32, or the size
// nearest to it), as the bytes of a complete .ico file holding that one image. Empty when
// the file carries no usable icon.
QByteArray programLargeIcon(const QString& path);

// What a shortcut points to: a symbolic link's target, or the local path recorded in a
// .lnk shortcut file, with forward slashes. Empty for anything else and for a shortcut
// that records no local path.
QString shortcutTarget(const QString& path);

} // namespace platform
