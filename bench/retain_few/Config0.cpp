#include "program.h"

using qx::get;
using qx::set;

// The cycle counter changes every cycle, so each save writes new values.
void KEEPFEW_body__(KEEPFEW *p)
{
    set(p->CYCLES, get(p->CYCLES) + 1);
    set(p->PUMP, static_cast<uint8_t>(get(p->LEVEL) < get(p->SETPOINT)));
}
