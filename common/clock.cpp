/*
 * Reads the local wall clock once per call and takes both the date fields and the milliseconds
 * since midnight from that one reading. A time-of-day source, stored atomically so any thread may
 * swap it, then replaces only the time fields.
 */
#include "common/clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace {

std::atomic<DayMillisecondsSource> s_source{nullptr};

} // namespace

LocalClockReading ReadLocalClock()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    const std::time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    LocalClockReading reading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min,         local.tm_sec,      0};
    // For 13:05:07.250, ((13·60+5)·60+7)·1000+250 gives 47107250.
    reading.dayMilliseconds = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                              static_cast<int>(tv.tv_usec / 1000);
    if (const DayMillisecondsSource source = s_source.load(std::memory_order_acquire)) {
        const int ms = source();
        reading.dayMilliseconds = ms;
        // The source's value is split back the same way: 47107250 gives hour 13, minute 785 % 60 =
        // 5 and second 47107 % 60 = 7.
        reading.hour = ms / 3600000;
        reading.minute = ms / 60000 % 60;
        reading.second = ms / 1000 % 60;
    }
    return reading;
}

int GetDayMilliseconds()
{
    return ReadLocalClock().dayMilliseconds;
}

int GetElapsedMilliseconds(int start)
{
    if (start < 0)
        return 0;
    return std::abs(GetDayMilliseconds() - start);
}

void SetDayMillisecondsSource(DayMillisecondsSource source)
{
    s_source.store(source, std::memory_order_release);
}
