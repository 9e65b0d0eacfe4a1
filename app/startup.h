#pragma once

// Pieces of the start-up that main runs before any window exists.

#include "platform/windows.h"

// Removes, in place, every byte of value 32 or less from both ends of the text.
void TrimSpaces(char* text);

// Splits a build date of the form "Dec  4 2020" into year - 2000, month 1..12 (0 for an
// unknown month name) and day.
void ParseBuildDate(const char* date, int& year, int& month, int& day);

// Fills g_versionText with "2.%02d.%02d.%02d-D" from a build date in that form.
void SetVersionText(const char* buildDate);

class QString;

// Makes ":/Resource/Helvetica.ttf" the application font at 9 pixels. False, with the
// toolkit's default font left in place, when it yields no family; family gets its name.
bool InstallApplicationFont(QString* family);

// Leaves the X11 platform without its OpenGL integration unless the user chose one
// (QT_XCB_GL_INTEGRATION): nothing here draws with OpenGL, and the system's GL stack
// more than doubles the program's memory. Call before the application object exists. What
// the program opens is started without it (platform/program_start.h).
void SwitchOffGlIntegration();

class MainDialog;

// After start the main window lives in the notification area. Without one (no tray host
// running) a hidden window could be neither found nor ended, so it is shown instead and a
// warning goes to standard error and the log.
void ShowMainWindowAtStart(MainDialog* window, bool trayAvailable);

class QLockFile;

// The lock that lets one instance run per user, machine, program title and X display; the
// running instance holds it until it ends. It lives in a folder of the user's own (made
// when needed); empty when the user has none.
QString InstanceLockPath(const QString& title);

// What the single-instance search came to.
enum class InstanceSearch {
    Running,       // another instance runs: *running is its window
    ThisInstance,  // this process is the instance (it holds the lock, or no lock can be made)
    HeldNoWindow,  // the lock stayed held but no window came
    LockBlocked,   // what is no lock file and can't be removed (a folder) is in its place
    GuardBlocked,  // the same in the guard's place, and the lock file, which nobody holds,
                   // needs the guard to be taken over
    LockUnreadable // the lock file doesn't open for this user, and whether anyone holds it
                   // can't be told
};

// The single-instance search. Takes the lock (its file at lockPath) when it can, and looks
// for the running instance's main window by class and title. A lock whose file nobody holds
// is taken over, whatever the file says, also one this user can't open when that can be told
// for certain. A start that finds the lock held elsewhere is racing another start: it waits
// up to waitMs for that one's window (or for the lock, when the other ends first). What is no
// lock file at all (a link, a pipe, say) is removed in its place, and in the place of the
// guard that a takeover holds.
InstanceSearch FindRunningInstance(QLockFile* lock, const QString& lockPath, const QString& title,
                                   int waitMs, platform::NativeWindow* running);

// Releases the instance's lock as it ends, under the guard that a start takes to remove a
// lock file nobody holds: so a start never sees the file unheld while its name is still
// there, and removes no newer holder's file in its place.
void ReleaseInstanceLock(QLockFile* lock, const QString& lockPath);

// What a start that gave up (HeldNoWindow) reports: the lock file, and its holder when known.
QString InstanceLockHeldText(const QString& lockPath);

// What a start reports when something that is no lock blocks the lock file (LockBlocked).
QString InstanceLockBlockedText(const QString& lockPath);

// ... and when it blocks the guard (GuardBlocked).
QString InstanceLockGuardBlockedText(const QString& lockPath);

// ... and when the lock file can't be read (LockUnreadable): why, whose it is, what to do.
QString InstanceLockUnreadableText(const QString& lockPath);
