// Reading the histogram file cyclictest writes with -h and --histfile for
// one measuring thread: one "bucket count" line per microsecond, then
// "# Name: value" summary lines.
#pragma once

#include "latency_summary.h"

#include <string>

namespace bench {

// Throws std::runtime_error when the file is missing or holds no samples.
latency_summary read_cyclictest_histogram(const std::string &path);

} // namespace bench
