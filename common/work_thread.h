#pragma once

using WorkThreadEntry = unsigned (*)(void*);

// Starts a detached thread running entry(argument) and stores its id; 0 on success,
// -1 when the id pointer or the entry is null or the thread did not start.
int CreateWorkThread(unsigned* threadId, WorkThreadEntry entry, void* argument);
