// The typed standard functions that program bodies and blocks call: one per
// operator and input type, each with EN, ENO, an input count, IN1 and the
// further inputs as a C variadic list (integers widened to 32 bits, REAL to
// a double that holds the single exactly). Included by the configuration
// unit only; each deliverable keeps the ones it calls.
#pragma once

#include "quabrix.h"
#include "time_arith.h"

#include <cstdarg>
#include <cstdint>
#include <functional>

namespace qx::standard {

using BOOL = uint8_t;

// ENO, when given, takes EN before anything else is done.
inline bool enabled(BOOL EN, BOOL *ENO)
{
    if (ENO)
        *ENO = EN != 0;
    return EN != 0;
}

// How each input type reads its further inputs.
struct uint_input {
    using type = uint16_t;
    static type next(va_list &rest)
    {
        return static_cast<uint16_t>(va_arg(rest, uint32_t));
    }
};

struct int_input {
    using type = int16_t;
    static type next(va_list &rest)
    {
        return static_cast<int16_t>(
            static_cast<uint16_t>(va_arg(rest, uint32_t)));
    }
};

struct real_input {
    using type = float;
    static type next(va_list &rest)
    {
        return static_cast<float>(va_arg(rest, double));
    }
};

struct time_input {
    using type = IEC_TIME;
    static type next(va_list &rest) { return va_arg(rest, IEC_TIME); }
};

// IN1 rel IN2 rel ... over consecutive pairs; stops reading at the first
// pair that fails. A count of 0 or 1 holds.
template <class Input, class Relation>
BOOL compare(BOOL EN, BOOL *ENO, uint16_t count, typename Input::type first,
             va_list &rest, Relation holds)
{
    if (!enabled(EN, ENO))
        return 0;
    typename Input::type previous = first;
    for (uint32_t k = 2; k <= count; ++k) {
        typename Input::type next = Input::next(rest);
        if (!holds(previous, next))
            return 0;
        previous = next;
    }
    return 1;
}

// Running REAL result rounded to single after every step.
template <class Step>
float accumulate_real(BOOL EN, BOOL *ENO, uint16_t count, float first,
                      va_list &rest, Step step)
{
    if (!enabled(EN, ENO))
        return 0.0f;
    float acc = first;
    for (uint32_t k = 2; k <= count; ++k)
        acc = static_cast<float>(
            step(static_cast<double>(acc), va_arg(rest, double)));
    return acc;
}

inline bool in_time_order(IEC_TIME a, IEC_TIME b)
{
    return time_in_order(a, b);
}

} // namespace qx::standard

// Every function opens its list with va_start after IN1, which keeps its
// own type as the interface asks; GCC finds the list from the frame layout
// on both targets, whatever that type's width.
#define QX_STANDARD_FUNCTION [[maybe_unused]] static

// A comparison over INPUT, holding when RELATION holds for every
// consecutive pair.
#define QX_COMPARISON(NAME, INPUT, RELATION)                                   \
    QX_STANDARD_FUNCTION uint8_t NAME(uint8_t EN, uint8_t *ENO,                \
                                      uint16_t count,                          \
                                      qx::standard::INPUT::type IN1, ...)      \
    {                                                                          \
        va_list rest;                                                          \
        va_start(rest, IN1);                                                   \
        const uint8_t result = qx::standard::compare<qx::standard::INPUT>(     \
            EN, ENO, count, IN1, rest, RELATION);                              \
        va_end(rest);                                                          \
        return result;                                                         \
    }

// A running REAL result, rounded to single after every STEP.
#define QX_REAL_ACCUMULATION(NAME, STEP)                                       \
    QX_STANDARD_FUNCTION float NAME(uint8_t EN, uint8_t *ENO, uint16_t count,  \
                                    float IN1, ...)                            \
    {                                                                          \
        va_list rest;                                                          \
        va_start(rest, IN1);                                                   \
        const float result =                                                   \
            qx::standard::accumulate_real(EN, ENO, count, IN1, rest, STEP);    \
        va_end(rest);                                                          \
        return result;                                                         \
    }

QX_STANDARD_FUNCTION uint16_t ADD__UINT__UINT(uint8_t EN, uint8_t *ENO,
                                              uint16_t count, uint16_t IN1, ...)
{
    if (!qx::standard::enabled(EN, ENO))
        return 0;
    va_list rest;
    va_start(rest, IN1);
    uint32_t sum = IN1;
    for (uint32_t k = 2; k <= count; ++k)
        sum += va_arg(rest, uint32_t);
    va_end(rest);
    return static_cast<uint16_t>(sum);
}

QX_REAL_ACCUMULATION(ADD__REAL__REAL, std::plus<double>{})
QX_REAL_ACCUMULATION(MUL__REAL__REAL, std::multiplies<double>{})

// Stops reading at the first FALSE; with two or more inputs the result is
// exactly 0 or 1.
QX_STANDARD_FUNCTION uint8_t AND__BOOL__BOOL(uint8_t EN, uint8_t *ENO,
                                             uint16_t count, uint8_t IN1, ...)
{
    if (!qx::standard::enabled(EN, ENO))
        return 0;
    va_list rest;
    va_start(rest, IN1);
    uint8_t acc = IN1;
    for (uint32_t k = 2; k <= count && acc; ++k)
        acc = va_arg(rest, int32_t) != 0;
    va_end(rest);
    return acc;
}

// EQ compares every further input with IN1; for equality that is the same
// as the chain. GT over REAL is the ordered relation: a NaN in an examined
// pair makes it FALSE.
QX_COMPARISON(EQ__BOOL__UINT, uint_input, std::equal_to<>{})
QX_COMPARISON(GT__BOOL__UINT, uint_input, std::greater<>{})
QX_COMPARISON(GE__BOOL__UINT, uint_input, std::greater_equal<>{})
QX_COMPARISON(GT__BOOL__INT, int_input, std::greater<>{})
QX_COMPARISON(LT__BOOL__INT, int_input, std::less<>{})
QX_COMPARISON(GT__BOOL__REAL, real_input, std::greater<>{})
QX_COMPARISON(LE_TIME, time_input, qx::standard::in_time_order)
