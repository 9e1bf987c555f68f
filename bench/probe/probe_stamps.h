// The probe's record of cycle start times: a fixed exported array and the
// number of cycles run. Shared by the probe library and the runner.
#pragma once

#include <cstdint>

namespace probe {

// Room for 2^17 cycles: over two minutes at 1 ms.
constexpr uint32_t stamp_capacity = 1u << 17;
constexpr const char *stamps_symbol = "probe_stamps";
constexpr const char *count_symbol = "probe_count";

} // namespace probe
