#include "configuration.h"
#include "program.h"

using qx::get;
using qx::set;

QX_DEFINE_PROGRAM_INIT(DORVIK3)

void DORVIK3_body__(DORVIK3 *p)
{
    set(p->MIX_OUT, (get(p->IN_C) && (get(p->IN_A) || get(p->IN_B))) ||
                        (get(p->IN_D) && get(p->IN_B)));
}

QX_CONFIGURATION(DORVIK3)
