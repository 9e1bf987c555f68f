/*
 * Runs the on-delay every cycle and stores its result in OUT1.
 */
#include "program.h"
#include "timers.h"

using qx::get;
using qx::set;

void KESTOVA_body__(KESTOVA *p)
{
    set(p->OUT1, on_delay(p->DELAY_TON, get(p->TIMER_IN), QX_T(2, 0)));
}
