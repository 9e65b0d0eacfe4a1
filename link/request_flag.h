#pragma once

#include <atomic>

// Wakes the protocol thread out of its wait for the line (defined with the threads).
void WakeProtocolThread();

// A request flag of the hand-over: an atomic int whose stores also wake the protocol
// thread, so that an idle thread can wait for the line and for work instead of looking
// at its flags every few milliseconds. Reads and the store order are those of the atomic.
class RequestFlag : public std::atomic<int>
{
public:
    constexpr RequestFlag(int value) noexcept : std::atomic<int>(value) {}

    void store(int value, std::memory_order order = std::memory_order_seq_cst) noexcept
    {
        std::atomic<int>::store(value, order);
        WakeProtocolThread();
    }
    int operator=(int value) noexcept
    {
        store(value);
        return value;
    }

    // Ends a served request: back to idleValue, unless renewed() tells that the raising side
    // handed over new work while the old one ran; the request then stays raised and the next
    // pass serves it. The exchange reads the latest raise, so the hand-over stored before
    // that raise is what renewed() sees.
    template <class Renewed>
    void endServed(int idleValue, Renewed renewed)
    {
        exchange(idleValue, std::memory_order_acq_rel);
        if (renewed())
            store(1, std::memory_order_release);
    }
};
