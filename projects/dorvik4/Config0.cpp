#include "first_cycle_pulse.h"
#include "program.h"

using qx::get;
using qx::set;

// Four separate detectors on T_IN, each with its own memory, so all four
// report the same edge in the same cycle.
static bool edge_of_t_in(DORVIK4 *p, R_TRIG &edge)
{
    set(edge.CLK, get(p->T_IN));
    R_TRIG_body__(&edge);
    return get(edge.Q);
}

void DORVIK4_body__(DORVIK4 *p)
{
    run_first_cycle_detector(p->INIT_TRIG, p->INIT_PULSE);

    const bool a_edge = edge_of_t_in(p, p->T_EDGE1);
    set(p->LATCH_A,
        !get(p->B_SET_PULSE) && ((get(p->LATCH_B) && a_edge) ||
                                 get(p->LATCH_A) || get(p->INIT_PULSE)));
    const bool a_set_edge = edge_of_t_in(p, p->T_EDGE2);
    set(p->A_SET_TRIG.CLK,
        !get(p->B_SET_PULSE) && ((get(p->LATCH_B) && a_set_edge) ||
                                 get(p->LATCH_A) || get(p->INIT_PULSE)));
    R_TRIG_body__(&p->A_SET_TRIG);
    set(p->A_SET_PULSE, get(p->A_SET_TRIG.Q));

    const bool b_edge = edge_of_t_in(p, p->T_EDGE3);
    set(p->LATCH_B, !get(p->A_SET_PULSE) &&
                        ((get(p->LATCH_A) && b_edge) || get(p->LATCH_B)));
    const bool b_set_edge = edge_of_t_in(p, p->T_EDGE4);
    set(p->B_SET_TRIG.CLK,
        !get(p->A_SET_PULSE) &&
            ((get(p->LATCH_A) && b_set_edge) || get(p->LATCH_B)));
    R_TRIG_body__(&p->B_SET_TRIG);
    set(p->B_SET_PULSE, get(p->B_SET_TRIG.Q));
}
