/*
 * Computes both outputs from the current inputs alone, keeping no state.
 */
#include "program.h"

using qx::get;
using qx::set;

void DORVIK1_body__(DORVIK1 *p)
{
    set(p->AND_OUT1, get(p->IN_B) && get(p->IN_A));
    set(p->AND_OUT2, get(p->IN_A) && get(p->IN_B));
}
