/*
 * Computes MIX_OUT from the current inputs alone, with no stored state.
 */
#include "program.h"

using qx::get;
using qx::set;

void DORVIK3_body__(DORVIK3 *p)
{
    set(p->MIX_OUT, (get(p->IN_C) && (get(p->IN_A) || get(p->IN_B))) ||
                        (get(p->IN_D) && get(p->IN_B)));
}
