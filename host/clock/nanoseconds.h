// Time in nanoseconds, the host's one unit of time: from and to the
// IEC_TIME a deliverable holds (seconds and nanoseconds of the same sign),
// from the seconds a command line gives, and as seconds or milliseconds
// for display.
#pragma once

#include "quabrix.h"

#include <cstdint>

namespace qxhost {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kNanosPerMillisecond = 1000000;

constexpr int64_t nanoseconds_of(const IEC_TIME &time)
{
    return int64_t{time.tv_sec} * kNanosPerSecond + time.tv_nsec;
}

// ns as seconds and nanoseconds of the same sign; ns must lie within the
// 32-bit seconds of an IEC_TIME.
constexpr IEC_TIME iec_time_of(int64_t ns)
{
    return {static_cast<int32_t>(ns / kNanosPerSecond),
            static_cast<int32_t>(ns % kNanosPerSecond)};
}

// Whole nanoseconds, cut toward zero.
constexpr int64_t nanoseconds_of_seconds(double seconds)
{
    return static_cast<int64_t>(seconds * 1e9);
}

constexpr double seconds_of(double ns) { return ns / 1e9; }
constexpr double milliseconds_of(double ns) { return ns / 1e6; }

} // namespace qxhost
