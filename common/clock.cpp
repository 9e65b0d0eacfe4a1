#include "common/clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace {

std::atomic<DayMillisecondsSource> s_source{nullptr};

int wallClockDayMilliseconds()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    const std::time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
           static_cast<int>(tv.tv_usec / 1000);
}

} // namespace

int GetDayMilliseconds()
{
    const DayMillisecondsSource source = s_source.load(std::memory_order_acquire);
    return source ? source() : wallClockDayMilliseconds();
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
