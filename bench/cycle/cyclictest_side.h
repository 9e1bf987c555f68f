// The cyclictest run compared with the probe: one this program starts, or
// one its caller started.
#pragma once

#include "latency_summary.h"

#include <string>

namespace bench {

class cyclictest_side {
public:
    virtual ~cyclictest_side() = default;
    // Waits for the run to end and returns its figures; throws on failure.
    virtual latency_summary finish() = 0;
    // What ran, for the report.
    virtual std::string description() const = 0;
};

} // namespace bench
