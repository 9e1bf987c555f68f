/*
 * Keeps the top 10 bits of MOISTURE_RAW: 65535 becomes 1023.
 */
#include "conversions.h"
#include "program.h"

using qx::get;
using qx::set;

void FENNICK1_body__(FENNICK1 *p)
{
    set(p->RUN_FLAG, 1);
    set(p->SHR_OUT, qx::SHR(get(p->MOISTURE_RAW), 6));
    set(p->RAW_10BIT, get(p->SHR_OUT));
}
