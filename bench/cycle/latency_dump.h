// Writing every measured latency to a text file, one "expiry latency_ns"
// line each, for looking at when the late wakes happened.
#pragma once

#include "schedule.h"

#include <string>

namespace bench {

// Throws std::runtime_error when the file cannot be written.
void dump_latencies(const schedule_match &match, const std::string &path);

} // namespace bench
