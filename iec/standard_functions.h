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

// The variadic list of a typed function, open while EXPRESSION is
// evaluated. GCC's va_start finds the list from the frame layout on both
// targets, whatever the width of IN1.
#define QX_WITH_FURTHER_INPUTS(EXPRESSION)                                     \
    va_list rest;                                                              \
    va_start(rest, IN1);                                                       \
    auto result = EXPRESSION;                                                  \
    va_end(rest);                                                              \
    return result;

#define QX_STANDARD_FUNCTION [[maybe_unused]] static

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

QX_STANDARD_FUNCTION float ADD__REAL__REAL(uint8_t EN, uint8_t *ENO,
                                           uint16_t count, float IN1, ...){
    QX_WITH_FURTHER_INPUTS(qx::standard::accumulate_real(
        EN, ENO, count, IN1, rest, [](double a, double b) { return a + b; }))}

QX_STANDARD_FUNCTION float MUL__REAL__REAL(uint8_t EN, uint8_t *ENO,
                                           uint16_t count, float IN1, ...){
    QX_WITH_FURTHER_INPUTS(qx::standard::accumulate_real(
        EN, ENO, count, IN1, rest, [](double a, double b) { return a * b; }))}

// Stops reading at the first FALSE; with two or more inputs the result is
// exactly 0 or 1.
QX_STANDARD_FUNCTION uint8_t
    AND__BOOL__BOOL(uint8_t EN, uint8_t *ENO, uint16_t count, uint8_t IN1, ...)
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

// Every further input against IN1.
QX_STANDARD_FUNCTION uint8_t EQ__BOOL__UINT(uint8_t EN, uint8_t *ENO,
                                            uint16_t count, uint16_t IN1, ...){
    QX_WITH_FURTHER_INPUTS(qx::standard::compare<qx::standard::uint_input>(
        EN, ENO, count, IN1, rest,
        [IN1](uint16_t, uint16_t next) { return next == IN1; }))}

QX_STANDARD_FUNCTION uint8_t
    GT__BOOL__UINT(uint8_t EN, uint8_t *ENO, uint16_t count, uint16_t IN1, ...){
        QX_WITH_FURTHER_INPUTS(qx::standard::compare<qx::standard::uint_input>(
            EN, ENO, count, IN1, rest, std::greater<>{}))}

QX_STANDARD_FUNCTION uint8_t
    GE__BOOL__UINT(uint8_t EN, uint8_t *ENO, uint16_t count, uint16_t IN1, ...){
        QX_WITH_FURTHER_INPUTS(qx::standard::compare<qx::standard::uint_input>(
            EN, ENO, count, IN1, rest, std::greater_equal<>{}))}

QX_STANDARD_FUNCTION uint8_t
    GT__BOOL__INT(uint8_t EN, uint8_t *ENO, uint16_t count, int16_t IN1, ...){
        QX_WITH_FURTHER_INPUTS(qx::standard::compare<qx::standard::int_input>(
            EN, ENO, count, IN1, rest, std::greater<>{}))}

QX_STANDARD_FUNCTION uint8_t
    LT__BOOL__INT(uint8_t EN, uint8_t *ENO, uint16_t count, int16_t IN1, ...){
        QX_WITH_FURTHER_INPUTS(qx::standard::compare<qx::standard::int_input>(
            EN, ENO, count, IN1, rest, std::less<>{}))}

// The ordered relation: a NaN in an examined pair makes it FALSE.
QX_STANDARD_FUNCTION uint8_t
    GT__BOOL__REAL(uint8_t EN, uint8_t *ENO, uint16_t count, float IN1, ...){
        QX_WITH_FURTHER_INPUTS(qx::standard::compare<qx::standard::real_input>(
            EN, ENO, count, IN1, rest, std::greater<>{}))}

QX_STANDARD_FUNCTION uint8_t
    LE_TIME(uint8_t EN, uint8_t *ENO, uint16_t count, IEC_TIME IN1, ...)
{
    QX_WITH_FURTHER_INPUTS(qx::standard::compare<qx::standard::time_input>(
        EN, ENO, count, IN1, rest, qx::standard::in_time_order))
}
