// The first-cycle detector of several programs: an R_TRIG whose CLK is
// TRUE in every cycle pulses once after init, unless its memory came back
// TRUE from the retain file.
#pragma once

#include "edges.h"

[[maybe_unused]] static inline void
run_first_cycle_detector(R_TRIG &detector, qx::cell<iec::BOOL> &pulse)
{
    qx::set(pulse, rising_edge(detector, uint8_t{1}));
}
