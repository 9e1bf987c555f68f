// The note for a tick the PLC's timer cannot keep: it arms whole
// milliseconds of the period, at least one.
#pragma once

#include <cstdint>
#include <string>

namespace qxhost {

// "--tick-ns 2500000 is not whole milliseconds; the runtime's timer rounds
// the period down to 2 ms"; empty for whole milliseconds.
std::string tick_rounding_note(uint64_t tick_ns);

} // namespace qxhost
