/*
 * Fits the timer period to a sync period in integer nanoseconds; a tick or sync period that is not
 * positive hands the tick back unchanged.
 */
#include "sync/aligned_period.h"

#include <algorithm>

namespace qxhost {

int64_t aligned_period_ns(int64_t sync_period_ns, int64_t tick_ns)
{
    constexpr int64_t kMs = 1'000'000;
    if (sync_period_ns <= 0 || tick_ns <= 0)
        return tick_ns;
    const int64_t whole_ticks = sync_period_ns / tick_ns;
    // Sync 25 ms, tick 10 ms: two whole ticks, 12.5 ms each, kept as 12. Sync 4 ms, tick 10 ms: 10
    // - 2 + 4 = 12 ms.
    const int64_t period =
        whole_ticks > 0 ? sync_period_ns / whole_ticks
                        : tick_ns - tick_ns % sync_period_ns + sync_period_ns;
    return std::max<int64_t>(kMs, period / kMs * kMs);
}

} // namespace qxhost
