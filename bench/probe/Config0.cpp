#include "platform.h"
#include "program.h"
#include "stamps.h"

using qx::get;
using qx::set;

void PROBE_body__(PROBE *p)
{
    // First thing in the body: the stamp is the program's view of its wake.
    probe_record(plat_monotonic_ns());
    set(p->STAMPED, !get(p->STAMPED));
}
