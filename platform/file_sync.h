#pragma once

#include <QString>

// Forcing written data down to the disk, with the system's answer in the callers' form:
// nonzero on success, 0 on failure; moving a file aside without replacing another, and
// asking whether a file may be written.
namespace platform {

// Flushes the data written through the open file `descriptor` to the disk.
int flushFileBuffers(int descriptor);

// Flushes a folder's entries to the disk, so that a file just renamed into it stays there
// after a power cut.
int flushFolder(const QString& folder);

// Renames from to to, whatever from is, unless something is at to already. 0 on success,
// else the system's error number (EEXIST when to is taken).
int renameWithoutReplacing(const QString& from, const QString& to);

// Whether this process may write fileName with the rights an open for writing meets. 0 when
// it may, else the system's error number (EACCES for a read-only file, EROFS on a read-only
// mount, ENOENT when nothing is there).
int writeRefusal(const QString& fileName);

} // namespace platform
