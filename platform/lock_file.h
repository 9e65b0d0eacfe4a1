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

// What the calls below find at the lock file's place, or leave there.
enum class LockPlace {
    Free,       // nothing is in the way: nothing there, gone, or a file nobody holds
    Busy,       // its holder has it locked, it changed just now, or another process is at
                // the same place this moment: ask again
    Unknown,    // it can't be told (this file system has no such locks, say)
    Unreadable, // a file this user can't open, and whether anyone holds it can't be told
    Blocked,    // something that is no lock file stays there (a folder, or what can't go)
};

// Makes way for a lock file at path where what stands there is no lock file: a symbolic
// link (never its target), a pipe, a socket or a device is removed, before anything opens
// it. Free: nothing is in the way (nothing there, or a regular file, which is a lock's own
// business). Busy: another process is clearing the same folder this moment. Blocked.
LockPlace clearNonLockFile(const QString& path);

// Removes the lock file at path unless someone holds it, or it changed less than quietMs
// ago (a start that has just made it may not have locked it yet). A file this user can't
// open goes too when it can be told for certain that nobody holds it. What is not a regular
// file there is no lock and goes as clearNonLockFile has it go.
LockPlace removeUnheldLockFile(const QString& path, int quietMs);

// What removeUnheldLockFile would find, with nothing removed: Free when nothing holds the
// lock file at path or nothing is there.
LockPlace lockFileState(const QString& path, int quietMs);

// The process that the record in the lock file at path names; 0 when there is no such
// record. Only a regular file is read, without following a link or waiting on what is there.
qint64 lockFileRecordedProcess(const QString& path);

// What stands at path, for messages: "a folder", "a symbolic link", "a file", ...; empty
// when nothing does.
QString entryKind(const QString& path);

// Why the file at path does not open for reading, in the system's words; empty when it does
// (or nothing is there).
QString unreadableReason(const QString& path);

// The user name of the owner of what is at path (the number when the user has no name);
// empty when nothing is there.
QString ownerName(const QString& path);

} // namespace platform
