// The blinker of the delay and clock programs, in its two halves.
#pragma once

#include "timers.h"

// A pulse generator: a timer whose IN is the inverse of its own last
// pulse runs for PT, pulses for one cycle, resets in the next and starts
// again in the one after.
[[maybe_unused]] static inline void
run_pulse_generator(TON &timer, qx::cell<iec::BOOL> &pulse, IEC_TIME period)
{
    qx::set(pulse, on_delay(timer, !qx::get(pulse), period));
}

// A latch that flips at every pulse: a pulse sets it when it is FALSE and,
// when it is TRUE, raises the reset term for that one cycle.
[[maybe_unused]] static inline void
run_toggle_latch(const qx::cell<iec::BOOL> &pulse, qx::cell<iec::BOOL> &reset,
                 qx::cell<iec::BOOL> &latch)
{
    qx::set(reset, qx::get(latch) && qx::get(pulse));
    qx::set(latch, !qx::get(reset) && (qx::get(latch) || qx::get(pulse)));
}

// The whole blinker with an output that shows the latch's new value, unless
// the latch itself is forced.
[[maybe_unused]] static inline void
run_blinker(TON &timer, qx::cell<iec::BOOL> &pulse, qx::cell<iec::BOOL> &reset,
            qx::cell<iec::BOOL> &latch, qx::cell<iec::BOOL> &out,
            IEC_TIME period)
{
    run_pulse_generator(timer, pulse, period);
    run_toggle_latch(pulse, reset, latch);
    qx::set(out, !qx::get(reset) && (qx::get(latch) || qx::get(pulse)));
}
