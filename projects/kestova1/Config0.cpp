#include "program.h"
#include "standard_block_bodies.h"

using qx::get;
using qx::set;

void KESTOVA_body__(KESTOVA *p)
{
    set(p->DELAY_TON.IN, get(p->TIMER_IN));
    set(p->DELAY_TON.PT, QX_T(2, 0));
    TON_body__(&p->DELAY_TON);
    set(p->OUT1, get(p->DELAY_TON.Q));
}
