// Running an on-delay timer as one step: IN and PT get the values given,
// with guarded writes, the body runs, and the result is Q as the body left
// it. IN is written as the caller has it (a bool, or a BOOL cell's byte),
// and Q is returned as its cell holds it.
#pragma once

#include "standard_block_bodies.h"

template <class Value>
static inline uint8_t on_delay(TON &timer, const Value &in, IEC_TIME preset)
{
    qx::set(timer.IN, in);
    qx::set(timer.PT, preset);
    TON_body__(&timer);
    return qx::get(timer.Q);
}
