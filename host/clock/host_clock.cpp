/*
 * Forwards the clock and the millisecond sleep to the platform layer, and adds an elapsed-time
 * test and a microsecond sleep based on the standard library.
 */
#include "clock/host_clock.h"

#include "clock/nanoseconds.h"
#include "platform.h"

#include <thread>

namespace qxhost {

int64_t now_ns() { return plat_monotonic_ns(); }

bool seconds_passed(int64_t start_ns, double seconds)
{
    return seconds > 0 &&
           now_ns() - start_ns >= nanoseconds_of_seconds(seconds);
}

void sleep_ms(uint32_t milliseconds) { plat_sleep_ms(milliseconds); }

void sleep_us(uint32_t microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

} // namespace qxhost
