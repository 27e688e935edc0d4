/*
 * Backs Clock::system() with one SystemClock reading CLOCK_BOOTTIME.
 */
#include "platform/Clock.h"

#include <ctime>

namespace {

class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_BOOTTIME, &ts);
        // Nanoseconds truncate to whole milliseconds: 2 s and 999999999 ns give 2999.
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}
