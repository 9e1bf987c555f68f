/*
 * SET_IN sets LATCH_A and clears LATCH_B, RESET_IN does the reverse, and both together clear both
 * latches.
 */
#include "first_cycle_pulse.h"
#include "program.h"

using qx::get;
using qx::set;

void DORVIK6_body__(DORVIK6 *p)
{
    run_first_cycle_detector(p->INIT_TRIG, p->INIT_PULSE);
    set(p->LATCH_A,
        !get(p->RESET_IN) &&
            (get(p->LATCH_A) || get(p->INIT_PULSE) || get(p->SET_IN)));
    set(p->LATCH_B, !get(p->SET_IN) && (get(p->LATCH_B) || get(p->RESET_IN)));
}
