#include "live_stamps.h"
#include "program.h"
#include "quabrix_internals.h"

#include <ctime>

using qx::get;
using qx::set;

extern "C" {
QX_API int64_t live_cpu_ns[live::capacity];
QX_API uint32_t live_crc[live::capacity];
QX_API uint32_t live_count;
}

namespace {

int64_t thread_cpu_ns()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

} // namespace

// The cycle counter changes every cycle, so each save writes new values.
void KEEPLIVE_body__(KEEPLIVE *p)
{
    if (live_count < live::capacity) {
        live_cpu_ns[live_count] = thread_cpu_ns();
        // Each save leaves the CRC of the values it wrote, which differ in
        // every cycle: a new CRC tells that the cycle before saved.
        live_crc[live_count] = retain_crc;
    }
    ++live_count;
    set(p->CYCLES, get(p->CYCLES) + 1);
    set(p->PUMP, static_cast<uint8_t>(get(p->LEVEL) < get(p->SETPOINT)));
}
