#pragma once

// Threads in the vocabulary of the link code: start a detached worker on a function and a
// pointer, learn its id, ask for the highest priority, sleep in milliseconds.
namespace platform {

using ThreadEntry = unsigned (*)(void*);

enum class ThreadPriority { Normal, Highest };

// Starts a detached thread. 0 and the new thread's id (never 0) on success, -1 on failure.
// Highest priority is asked of the system; a refusal leaves the thread at normal priority.
int startThread(ThreadEntry entry, void* argument, unsigned* threadId, ThreadPriority priority);

// The calling thread's id, as startThread reports it.
unsigned currentThreadId();

void sleepMs(int milliseconds);

} // namespace platform
