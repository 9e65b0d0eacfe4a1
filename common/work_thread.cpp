/*
 * Starts entry at normal priority through platform::startThread; a non-zero status or a zero id
 * counts as failure and leaves *threadId unchanged.
 */
#include "common/work_thread.h"

#include "platform/thread.h"

int CreateWorkThread(unsigned* threadId, WorkThreadEntry entry, void* argument)
{
    if (threadId == nullptr || entry == nullptr)
        return -1;
    unsigned id = 0;
    if (platform::startThread(entry, argument, &id, platform::ThreadPriority::Normal) != 0 || id == 0)
        return -1;
    *threadId = id;
    return 0;
}
