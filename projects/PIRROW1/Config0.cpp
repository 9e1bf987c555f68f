/*
 * Passes the input through within one call, since MOVE_OUT is written before it is read.
 */
#include "program.h"

using qx::get;
using qx::set;

void PIRROW1_body__(PIRROW1 *p)
{
    set(p->MOVE_OUT, get(p->WORD_IN));
    set(p->WORD_OUT, get(p->MOVE_OUT));
}
