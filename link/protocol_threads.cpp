#include "link/protocol_threads.h"

#include "link/serial_device.h"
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

bool AwaitLineActivity(int readWaitMs, int sleepMs)
{
    const unsigned seen = g_comDev.ArrivalCount();
    if (!g_comDev.IsOpen() || g_comDev.unreadCount() > 0)
        return true; // the read answers at once, or has bytes to look at
    // An idle link would otherwise wake twice a pass, and on a virtual machine each wake-up
    // costs a measurable share of a core.
    g_comDev.WaitForArrival(seen, readWaitMs + sleepMs);
    return g_comDev.ArrivalCount() != seen;
}

void PauseUnlessBytesArrive(int sleepMs)
{
    g_comDev.WaitForArrival(g_comDev.ArrivalCount(), sleepMs);
}
