#include "link/protocol_threads.h"

#include "platform/thread.h"

std::atomic<bool> g_protocolThreadsRun{true};

namespace {

std::atomic<int> s_running{0};

} // namespace

ProtocolThreadScope::ProtocolThreadScope()
{
    s_running.fetch_add(1, std::memory_order_acq_rel);
}

ProtocolThreadScope::~ProtocolThreadScope()
{
    s_running.fetch_sub(1, std::memory_order_acq_rel);
}

bool StopProtocolThreads(int timeoutMs)
{
    g_protocolThreadsRun.store(false, std::memory_order_release);
    for (int waited = 0; s_running.load(std::memory_order_acquire) > 0; waited += 5) {
        if (waited >= timeoutMs)
            return false;
        platform::sleepMs(5);
    }
    return true;
}
