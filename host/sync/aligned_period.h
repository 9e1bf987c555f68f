// The cycle period an aligned tick settles at: the sync period shared out
// over the whole ticks it holds, or, for a sync shorter than the tick, the
// next whole number of sync periods above the tick; the timer keeps whole
// milliseconds of it, at least one.
#pragma once

#include <cstdint>

namespace qxhost {

int64_t aligned_period_ns(int64_t sync_period_ns, int64_t tick_ns);

} // namespace qxhost
