/*
 * Passes the TRUE state back and forth between two latches at the pace of an internal clock.
 * Setting LATCH_A clears LATCH_B in the same cycle, while LATCH_A is cleared one cycle after
 * LATCH_B sets.
 */
#include "blinker.h"
#include "edges.h"
#include "first_cycle_pulse.h"
#include "program.h"

using qx::get;
using qx::set;

// The latches see CLOCK_PULSE of the previous cycle: the clock runs last.
void DORVIK5_body__(DORVIK5 *p)
{
    run_first_cycle_detector(p->INIT_TRIG, p->INIT_PULSE);

    set(p->LATCH_A,
        !get(p->B_SET_PULSE) && ((get(p->LATCH_B) && get(p->CLOCK_PULSE)) ||
                                 get(p->LATCH_A) || get(p->INIT_PULSE)));
    // Evaluated after LATCH_A is written, so it already sees the new value and the pulse starts in
    // the same cycle.
    const bool a_set =
        !get(p->B_SET_PULSE) && ((get(p->LATCH_B) && get(p->CLOCK_PULSE)) ||
                                 get(p->LATCH_A) || get(p->INIT_PULSE));
    set(p->A_SET_PULSE, rising_edge(p->A_SET_TRIG, a_set));

    set(p->LATCH_B,
        !get(p->A_SET_PULSE) &&
            ((get(p->LATCH_A) && get(p->CLOCK_PULSE)) || get(p->LATCH_B)));
    const bool b_set =
        !get(p->A_SET_PULSE) &&
        ((get(p->LATCH_A) && get(p->CLOCK_PULSE)) || get(p->LATCH_B));
    set(p->B_SET_PULSE, rising_edge(p->B_SET_TRIG, b_set));

    run_pulse_generator(p->CLOCK_TIMER, p->CLOCK_PULSE, QX_T(0, 500000000));
}
