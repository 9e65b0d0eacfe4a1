/*
 * Starts detached POSIX threads and reports their kernel thread ids. startThread puts the entry,
 * argument and priority in a shared StartBlock, passes the new thread a heap copy of the shared
 * pointer, and waits on the block's condition variable until the thread has stored its id. The new
 * thread lets go of the block before running its entry, so whichever side finishes last frees it.
 * sleepMs goes on sleeping through signal interruptions.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// Shared by the starter and the new thread; whichever lets go last frees it.
struct StartBlock {
    ThreadEntry entry;
    void* argument;
    ThreadPriority priority;
    std::mutex mutex;
    std::condition_variable started;
    unsigned id = 0;
    bool ready = false;
};

void raisePriority()
{
    // Real-time scheduling needs privileges most users lack; a refusal is fine, and a
    // lower nice value is the next best thing.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0)
        (void)nice(-5);
}

void* threadMain(void* raw)
{
    // Takes its own reference first; the heap copy existed only to carry the pointer across
    // pthread_create.
    std::shared_ptr<StartBlock> block = *static_cast<std::shared_ptr<StartBlock>*>(raw);
    delete static_cast<std::shared_ptr<StartBlock>*>(raw);
    if (block->priority == ThreadPriority::Highest)
        raisePriority();
    // Copied out because the block may be freed once this thread lets go of it.
    const ThreadEntry entry = block->entry;
    void* const argument = block->argument;
    {
        std::lock_guard<std::mutex> lock(block->mutex);
        block->id = currentThreadId();
        block->ready = true;
    }
    block->started.notify_one();
    // Let go before the entry runs, so a long-running entry does not keep the block alive.
    block.reset();
    entry(argument);
    return nullptr;
}

} // namespace

int startThread(ThreadEntry entry, void* argument, unsigned* threadId, ThreadPriority priority)
{
    if (entry == nullptr || threadId == nullptr)
        return -1;

    auto block = std::make_shared<StartBlock>();
    block->entry = entry;
    block->argument = argument;
    block->priority = priority;
    auto* handOver = new std::shared_ptr<StartBlock>(block);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, threadMain, handOver);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // threadMain never runs on failure, so the hand-over copy is deleted here.
        delete handOver;
        return -1;
    }
    std::unique_lock<std::mutex> lock(block->mutex);
    // The predicate covers a notify sent before this wait begins, and spurious wakeups.
    block->started.wait(lock, [&] { return block->ready; });
    *threadId = block->id;
    // A stored id of 0 is reported as failure.
    return *threadId != 0 ? 0 : -1;
}

unsigned currentThreadId()
{
    return static_cast<unsigned>(syscall(SYS_gettid));
}

void sleepMs(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // For example, 1500 ms becomes 1 second and 500000000 nanoseconds.
    timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left into ts, so a resumed sleep lasts only the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace platform
