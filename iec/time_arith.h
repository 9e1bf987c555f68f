// IEC time values (seconds, then nanoseconds, each signed 32-bit): sums and
// differences formed field by field in wrapping arithmetic, the timers'
// normalisation, and the time order of the comparisons.
#pragma once

#include "quabrix.h"

#include <cstdint>

namespace qx {

constexpr int32_t kNanosPerSecond = 1000000000;

constexpr int32_t wrapping_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) +
                                static_cast<uint32_t>(b));
}

constexpr int32_t wrapping_sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) -
                                static_cast<uint32_t>(b));
}

// One borrow, then one carry, each at most once; the bounds are strict, so
// a nanosecond field of exactly one billion stays as it is.
constexpr IEC_TIME normalised(IEC_TIME t)
{
    if (t.tv_nsec < -kNanosPerSecond || (t.tv_sec > 0 && t.tv_nsec < 0)) {
        t.tv_sec = wrapping_sub(t.tv_sec, 1);
        t.tv_nsec = wrapping_add(t.tv_nsec, kNanosPerSecond);
    }
    if (t.tv_nsec > kNanosPerSecond || (t.tv_sec < 0 && t.tv_nsec > 0)) {
        t.tv_sec = wrapping_add(t.tv_sec, 1);
        t.tv_nsec = wrapping_sub(t.tv_nsec, kNanosPerSecond);
    }
    return t;
}

constexpr IEC_TIME time_sum(IEC_TIME a, IEC_TIME b)
{
    return normalised(
        {wrapping_add(a.tv_sec, b.tv_sec), wrapping_add(a.tv_nsec, b.tv_nsec)});
}

constexpr IEC_TIME time_difference(IEC_TIME a, IEC_TIME b)
{
    return normalised(
        {wrapping_sub(a.tv_sec, b.tv_sec), wrapping_sub(a.tv_nsec, b.tv_nsec)});
}

// a <= b in time order, on the values as stored.
constexpr bool time_in_order(IEC_TIME a, IEC_TIME b)
{
    if (a.tv_sec != b.tv_sec)
        return wrapping_sub(a.tv_sec, b.tv_sec) <= 0;
    return wrapping_sub(a.tv_nsec, b.tv_nsec) <= 0;
}

} // namespace qx
