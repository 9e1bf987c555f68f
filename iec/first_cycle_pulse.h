// The first-cycle detector of several programs: an R_TRIG whose CLK is
// TRUE in every cycle pulses once after init, unless its memory came back
// TRUE from the retain file.
#pragma once

#include "standard_block_bodies.h"

[[maybe_unused]] static inline void
run_first_cycle_detector(R_TRIG &detector, qx::cell<iec::BOOL> &pulse)
{
    qx::set(detector.CLK, 1);
    R_TRIG_body__(&detector);
    qx::set(pulse, qx::get(detector.Q));
}
