#include "configuration.h"
#include "program.h"

using qx::get;
using qx::set;

QX_DEFINE_PROGRAM_INIT(PIRROW1)

void PIRROW1_body__(PIRROW1 *p)
{
    set(p->MOVE_OUT, get(p->WORD_IN));
    set(p->WORD_OUT, get(p->MOVE_OUT));
}

QX_CONFIGURATION(PIRROW1)
