/*
 * Moves the top 10 bits of WORD2 into WORD5.
 */
#include "conversions.h"
#include "program.h"

using qx::get;
using qx::set;

void CHECK0_body__(CHECK0 *p)
{
    set(p->SHR_OUT, qx::SHR(get(p->WORD2), 6));
    set(p->WORD5, get(p->SHR_OUT));
}
