/*
 * Computes both outputs afresh each cycle, so neither of them latches.
 */
#include "program.h"

using qx::get;
using qx::set;

void DORVIK2_body__(DORVIK2 *p)
{
    set(p->OR_OUT1, get(p->IN_A) || get(p->IN_B));
    set(p->OR_OUT2, get(p->IN_B) || get(p->IN_A));
}
