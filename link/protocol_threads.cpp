#include "link/protocol_threads.h"

#include "link/request_flag.h"
#include "link/serial_device.h"
#include "platform/thread.h"

std::atomic<bool> g_protocolThreadsRun{true};
std::atomic<int> g_idleWaitMs{kIdleWaitMs};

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
    WakeProtocolThread();
    for (int waited = 0; s_running.load(std::memory_order_acquire) > 0; waited += 5) {
        if (waited >= timeoutMs)
            return false;
        platform::sleepMs(5);
    }
    return true;
}

bool AwaitLineActivity(unsigned passStart)
{
    if (!g_comDev.IsOpen() || g_comDev.unreadCount() > 0)
        return true;
    // Looking at the flags every 20 ms would cost an idle link about half a percent of a
    // core on a virtual machine; bytes and raised flags wake this wait instead, and the
    // time-out only bounds what a store that bypasses the flags' own store would cost.
    g_comDev.WaitForArrival(passStart, g_idleWaitMs.load(std::memory_order_relaxed));
    return g_comDev.unreadCount() > 0;
}

void WakeProtocolThread()
{
    g_comDev.Nudge();
}

void PauseUnlessBytesArrive(int sleepMs)
{
    g_comDev.WaitForArrival(g_comDev.ArrivalCount(), sleepMs);
}
