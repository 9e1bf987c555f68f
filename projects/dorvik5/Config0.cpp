#include "blinker.h"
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
    set(p->A_SET_TRIG.CLK,
        !get(p->B_SET_PULSE) && ((get(p->LATCH_B) && get(p->CLOCK_PULSE)) ||
                                 get(p->LATCH_A) || get(p->INIT_PULSE)));
    R_TRIG_body__(&p->A_SET_TRIG);
    set(p->A_SET_PULSE, get(p->A_SET_TRIG.Q));

    set(p->LATCH_B,
        !get(p->A_SET_PULSE) &&
            ((get(p->LATCH_A) && get(p->CLOCK_PULSE)) || get(p->LATCH_B)));
    set(p->B_SET_TRIG.CLK,
        !get(p->A_SET_PULSE) &&
            ((get(p->LATCH_A) && get(p->CLOCK_PULSE)) || get(p->LATCH_B)));
    R_TRIG_body__(&p->B_SET_TRIG);
    set(p->B_SET_PULSE, get(p->B_SET_TRIG.Q));

    run_pulse_generator(p->CLOCK_TIMER, p->CLOCK_PULSE, QX_T(0, 500000000));
}
