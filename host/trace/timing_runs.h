// A recorded variable as runs of equal values, the unit a timing diagram
// draws: a few thousand cycles of a slow signal become a few steps.
#pragma once

#include "trace/trace_recorder.h"

#include <cstdint>
#include <vector>

namespace qxhost {

struct value_run {
    int64_t start_ns = 0;
    int64_t end_ns = 0;
    // The value held throughout, or null where the variable was not
    // sampled.
    const std::vector<uint8_t> *value = nullptr;
};

// The recorded time span: from the first cycle's stamp to one tick after
// the last (the last value holds for a cycle). Empty trace: 0, 0.
struct time_span {
    int64_t start_ns = 0;
    int64_t end_ns = 0;
};
time_span span_of(const trace_recorder &trace);

// Consecutive cycles with equal values of channel merged into one run;
// runs follow each other without gaps and cover span_of(trace).
std::vector<value_run> runs_of(const trace_recorder &trace, size_t channel);

} // namespace qxhost
