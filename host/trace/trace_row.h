// One recorded cycle as the trace writers take it: the tick, the stamp and,
// per channel, the sampled bytes (empty where the variable was not sampled
// in this cycle). The bytes belong to the caller; a writer copies what it
// keeps.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qxhost {

// One recorded variable.
struct trace_channel {
    std::string name;
    uint32_t type_code = 0;
};

struct trace_row {
    uint32_t tick = 0;
    // Nanoseconds since the run started.
    int64_t stamp_ns = 0;
    std::span<const std::span<const uint8_t>> values;
};

} // namespace qxhost
