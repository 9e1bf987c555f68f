#include "blinker.h"
#include "configuration.h"
#include "program.h"

QX_DEFINE_PROGRAM_INIT(KESTOVA)

void KESTOVA_body__(KESTOVA *p)
{
    run_blinker(p->BLINK_TON1, p->PULSE1, p->RESET1, p->TOGGLE1, p->OUT1,
                QX_T(2, 0));
}

QX_CONFIGURATION(KESTOVA)
