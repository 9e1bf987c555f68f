// What the backends need of the test seams. Not part of the API.
#pragma once

#include "platform.h"

namespace plat_detail {

// The arguments of the last plat_timer_set, kept in each backend's timer
// fields and reached atomically.
struct timer_arming {
    alignas(8) uint64_t first_delay_100ns;
    uint32_t period_ms;
};

// The installed wall-clock source, or null.
plat_wall_clock_source wall_clock_source();
void record_arming(timer_arming &arming, uint64_t first_delay_100ns,
                   uint32_t period_ms);
// Where the backend keeps the timer's record.
timer_arming &arming_of(const plat_timer *timer);
// Hands the event to the installed file observer, if any.
void report_file_call(const plat_file_event &event);

} // namespace plat_detail
