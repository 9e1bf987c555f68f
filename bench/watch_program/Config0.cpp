#include "program.h"

using qx::get;
using qx::set;

// Each group's values change every cycle, as a running station's would.
#define WATCH_STEP(p, unused, n)                                               \
    set(p->RUN_##n, static_cast<uint8_t>(!get(p->RUN_##n)));                   \
    set(p->COUNT_##n, static_cast<int16_t>(get(p->COUNT_##n) + 1));            \
    set(p->TOTAL_##n, get(p->TOTAL_##n) + 3);                                  \
    set(p->LEVEL_##n, get(p->LEVEL_##n) + 0.5f);                               \
    set(p->FLOW_##n, get(p->FLOW_##n) + 0.25);

void WATCH_body__(WATCH *p)
{
    // One step per group; the closing semicolon is for the formatter.
    WATCH_GROUPS(WATCH_STEP, p, _);
}
