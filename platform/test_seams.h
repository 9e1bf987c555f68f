// What the backends need of the test seams. Not part of the API.
#pragma once

#include "platform.h"

namespace plat_detail {

// The installed wall-clock source, or null.
plat_wall_clock_source wall_clock_source();
void record_arming(plat_timer *timer, uint64_t first_delay_100ns,
                   uint32_t period_ms);

} // namespace plat_detail
