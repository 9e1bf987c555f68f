#include "program.h"

using qx::get;
using qx::set;

// Counters change every cycle, so each save writes new values.
#define KEEPMANY_STEP(p, unused1, unused2, n)                                  \
    set(p->COUNT_##n, get(p->COUNT_##n) + 1);                                  \
    set(p->TOTAL_##n, get(p->TOTAL_##n) + 0.5);

void KEEPMANY_body__(KEEPMANY *p)
{
    // One step per group; the closing semicolon is for the formatter.
    KEEPMANY_GROUPS(KEEPMANY_STEP, p, _, _);
}
