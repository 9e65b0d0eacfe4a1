#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starting what the user opens the way a desktop launcher starts it: in a session of its own,
// every signal at its default and none blocked, input from /dev/null, output and error where
// this program's go, no other descriptor of this program's, this program's working folder,
// and the environment this program was started with. What the program set for itself since
// (a switch for its own toolkit, say) is the program's alone and is not handed on.
namespace platform {

// Keeps the environment as it is at this moment for everything started later. main calls it
// before anything sets a variable for the program itself; until it has been called, the
// environment of the moment is handed on.
void keepStartEnvironment();

// Sets SIGCHLD back to its default handling (no handler, no flags). Left ignored by whatever
// started this program, it has the system reap every child by itself, and no child's end
// can be read. main calls it before anything is started.
void setChildSignalToDefault();

// Starts `program` (a path to an executable file) with `arguments`, detached: it is no child
// of this process and runs on however this process ends. 0 once it runs, else the system's
// error number (ENOENT, EACCES, ENOEXEC, ...).
int startDetachedProgram(const QString& program, const QStringList& arguments);

// Starts `program` the same way, but as a child of this process, so that its end can be
// told. Its process number, or -1 with the system's error number in *error.
qint64 startChildProgram(const QString& program, const QStringList& arguments, int* error);

// Waits up to `ms` for such a child to end. True, with its exit code in *exitCode (-1 when a
// signal ended it or its end can't be read), once it has ended and is gone.
bool waitForChildEnd(qint64 pid, int ms, int* exitCode);

// Calls `ended` (which may be empty) with the child's exit code, as waitForChildEnd gives it,
// from the calling thread's event loop once the child ends, and lets it go. The child need
// not end before this process does.
void watchChildEnd(qint64 pid, std::function<void(int exitCode)> ended);

} // namespace platform
