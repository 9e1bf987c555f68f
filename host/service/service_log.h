// The service's own log on standard error: one line per event, stamped
// with the UTC time to the millisecond, and the source that tells it:
//   2026-12-21T18:40:00.123Z serve: dorvik1 started in var/dorvik1 ...
// Any thread may log; lines never mix.
#pragma once

#include <cstdint>
#include <string>

namespace qxhost {

// printf-style; source is e.g. "serve", "modbus" or a deliverable's name.
void service_log(const char *source, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// "2026-12-21T18:40:00.123Z" for a time in milliseconds since 1970 UTC.
std::string utc_stamp(int64_t milliseconds);

} // namespace qxhost
