// Shift and type conversion operators of the program bodies, computed the
// same way on every target.
#pragma once

#include "quabrix.h"

#include <cstdint>

namespace qx {

// Logical shift of the unsigned 16-bit value.
constexpr uint16_t SHR(uint16_t value, unsigned count)
{
    return static_cast<uint16_t>(value >> count);
}

constexpr float WORD_TO_REAL(uint16_t value)
{
    return static_cast<float>(value);
}

// Nearest integer, ties to even, then the low 16 bits. A NaN or a value
// beyond the 64-bit range gives 0.
constexpr int16_t REAL_TO_INT(float x)
{
    const double y = x >= 0 ? double(x) + 0.5 : double(x) - 0.5;
    if (!(y >= -9223372036854775808.0 && y < 9223372036854775808.0))
        return 0;
    int64_t n = static_cast<int64_t>(y);
    const bool halfway = static_cast<double>(n) == y;
    if (halfway && (n & 1))
        n += n > 0 ? -1 : 1;
    return static_cast<int16_t>(static_cast<uint16_t>(n));
}

// Whole seconds truncated toward zero, and the fraction in nanoseconds
// truncated toward zero. The fraction of a single has at most 24
// significant bits and one billion needs 21 more, so the double product is
// exact. Values outside the time range saturate at the nearest end, and a
// NaN gives T#0s.
constexpr IEC_TIME REAL_TO_TIME(float x)
{
    if (x != x)
        return {0, 0};
    if (x >= 2147483648.0f)
        return {INT32_MAX, 999999999};
    if (x < -2147483648.0f)
        return {INT32_MIN, -999999999};
    const int32_t seconds = static_cast<int32_t>(x);
    const double fraction = double(x) - double(seconds);
    return {seconds, static_cast<int32_t>(fraction * 1e9)};
}

} // namespace qx
