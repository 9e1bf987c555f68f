// Running an edge detector as one step: CLK gets the value given, with a
// guarded write, the body runs, and the result is Q as the body left it.
// The value is written as the caller has it (a bool, or a BOOL cell's
// byte), and Q is returned as its cell holds it.
#pragma once

#include "standard_block_bodies.h"

template <class Value>
static inline uint8_t rising_edge(R_TRIG &detector, const Value &clk)
{
    qx::set(detector.CLK, clk);
    R_TRIG_body__(&detector);
    return qx::get(detector.Q);
}

template <class Value>
static inline uint8_t falling_edge(F_TRIG &detector, const Value &clk)
{
    qx::set(detector.CLK, clk);
    F_TRIG_body__(&detector);
    return qx::get(detector.Q);
}
