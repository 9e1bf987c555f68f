// The record KEEPLIVE keeps of its cycles, shared by the library and the
// benchmark that reads it after the PLC thread has ended.
#pragma once

#include <cstdint>

namespace live {

// Room for two minutes of cycles at 5 ms.
constexpr uint32_t capacity = 1u << 15;
constexpr const char *cpu_symbol = "live_cpu_ns";
constexpr const char *crc_symbol = "live_crc";
constexpr const char *count_symbol = "live_count";

} // namespace live
