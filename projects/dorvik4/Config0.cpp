/*
 * Turns each rising edge of T_IN into a hand-over between two latches, each clearing the other
 * through a one-cycle set pulse. The A half runs first, so a change from B to A completes in one
 * cycle, while a change from A to B leaves both TRUE until the next cycle.
 */
#include "edges.h"
#include "first_cycle_pulse.h"
#include "program.h"

using qx::get;
using qx::set;

// Four separate detectors on T_IN, each with its own memory, so all four
// report the same edge in the same cycle.
void DORVIK4_body__(DORVIK4 *p)
{
    // LATCH_A needs this first set: with both latches FALSE, no edge could set either.
    run_first_cycle_detector(p->INIT_TRIG, p->INIT_PULSE);

    const bool a_edge = rising_edge(p->T_EDGE1, get(p->T_IN));
    set(p->LATCH_A,
        !get(p->B_SET_PULSE) && ((get(p->LATCH_B) && a_edge) ||
                                 get(p->LATCH_A) || get(p->INIT_PULSE)));
    const bool a_set_edge = rising_edge(p->T_EDGE2, get(p->T_IN));
    const bool a_set =
        !get(p->B_SET_PULSE) && ((get(p->LATCH_B) && a_set_edge) ||
                                 get(p->LATCH_A) || get(p->INIT_PULSE));
    set(p->A_SET_PULSE, rising_edge(p->A_SET_TRIG, a_set));

    const bool b_edge = rising_edge(p->T_EDGE3, get(p->T_IN));
    set(p->LATCH_B, !get(p->A_SET_PULSE) &&
                        ((get(p->LATCH_A) && b_edge) || get(p->LATCH_B)));
    const bool b_set_edge = rising_edge(p->T_EDGE4, get(p->T_IN));
    const bool b_set = !get(p->A_SET_PULSE) &&
                       ((get(p->LATCH_A) && b_set_edge) || get(p->LATCH_B));
    set(p->B_SET_PULSE, rising_edge(p->B_SET_TRIG, b_set));
}
