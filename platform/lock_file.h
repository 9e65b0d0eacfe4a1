#pragma once

#include <QString>

// The folder and the file of the single-instance lock. While a lock file's holder runs it
// keeps an exclusive flock() on the file (QLockFile does so on this system, before it writes
// its record), so a file that nobody has locked is one whose holder has ended.
namespace platform {

// This user's number, for the names of per-user folders in places that all users share.
unsigned userId();

// Nonzero when folder is a directory of this user's own, not a symbolic link, that nobody
// else can enter (mode 700). With make set, a missing folder is made (its parents as
// needed) and a folder of ours with a looser mode is set to 700.
int usePrivateFolder(const QString& folder, bool make);

// Makes way for a lock file at path where what stands there is no lock file: a symbolic
// link (never its target), a pipe, a socket or a device is removed, before anything opens
// it. 1: nothing is in the way (nothing there, or a regular file, which is a lock's own
// business). 0: another process is clearing the same folder this moment; ask again.
// -2: something that is no lock file stays there (a folder, or what can't be removed).
int clearNonLockFile(const QString& path);

// Removes the lock file at path unless someone holds it. What is not a regular file there is
// no lock and goes as clearNonLockFile has it go.
// 1: what was there is gone (removed here, or by someone else). 0: its holder has it locked,
// or it changed less than quietMs ago (a start that has just made it may not have locked it
// yet). -1: it can't be told (the file does not open, or this file system has no such
// locks). -2: something that is no lock file is there and can't be removed (a folder).
int removeUnheldLockFile(const QString& path, int quietMs);

// What removeUnheldLockFile would find, with nothing removed: 1 the lock file at path is
// held (or changed less than quietMs ago), 0 nothing holds it or nothing is there, -1 it
// can't be told.
int lockFileHeld(const QString& path, int quietMs);

// What stands at path, for messages: "a folder", "a symbolic link", "a file", ...; empty
// when nothing does.
QString entryKind(const QString& path);

} // namespace platform
