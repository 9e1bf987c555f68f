// The wall clock that stamps each cycle, and arming the PLC timer.
#include "runtime.h"

#include <cstdio>

qx_clock_reading timetmp = {0, 0, 0, 0};

void PLC_GetTime(IEC_TIME *now)
{
    // Read into private storage first: host threads call this too, and
    // timetmp only records the last reading.
    qx_clock_reading reading{};
    plat_wall_clock(&reading.time, &reading.millitm);
    // Stored only when it changed (once a millisecond): threads that log
    // at once then share the line instead of taking it from each other.
    if (load_shared(timetmp.time) != reading.time)
        store_shared(timetmp.time, reading.time);
    if (load_shared(timetmp.millitm) != reading.millitm)
        store_shared(timetmp.millitm, reading.millitm);
    store_shared(now->tv_sec, reading.time);
    store_shared(now->tv_nsec, int32_t{reading.millitm} * 1000000);
}

void PLC_SetTimer(uint64_t next, uint64_t period)
{
    uint64_t first_delay_100ns = next / 100;
    // Whole milliseconds, at least 1, at most what the timer takes.
    const uint64_t whole_ms = period / 1000000;
    uint32_t period_ms = whole_ms == 0 ? 1
                         : whole_ms > UINT32_MAX
                             ? UINT32_MAX
                             : static_cast<uint32_t>(whole_ms);
    if (!plat_timer_set(&plc_timer_object, first_delay_100ns, period_ms)) {
        std::printf("SetWaitableTimer failed (%d)\n", plat_last_error());
        std::fflush(stdout);
    }
}
