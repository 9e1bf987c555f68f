/*
 * Words the rounding of a tick that is not whole milliseconds; below one, division would give 0,
 * so 400000 becomes "up to 1".
 */
#include "live/tick_note.h"

namespace qxhost {

std::string tick_rounding_note(uint64_t tick_ns)
{
    constexpr uint64_t kMs = 1'000'000;
    if (tick_ns % kMs == 0)
        return {};
    const bool below = tick_ns < kMs;
    return "--tick-ns " + std::to_string(tick_ns) +
           " is not whole milliseconds; the runtime's timer rounds the "
           "period " +
           (below ? "up to 1" : "down to " + std::to_string(tick_ns / kMs)) +
           " ms";
}

} // namespace qxhost
