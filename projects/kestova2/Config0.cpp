/*
 * Advances one free-running blinker per cycle, with OUT1 as its output.
 */
#include "blinker.h"
#include "program.h"

void KESTOVA_body__(KESTOVA *p)
{
    run_blinker(p->BLINK_TON1, p->PULSE1, p->RESET1, p->TOGGLE1, p->OUT1,
                QX_T(2, 0));
}
