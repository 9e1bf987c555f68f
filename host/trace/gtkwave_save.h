// A GTKWave save file (.gtkw) beside a VCD: opening it shows the trace
// with every variable added in its order, each in a fitting format, and a
// zoom that shows about a hundred cycles (all of a shorter run).
#pragma once

#include "trace/trace_row.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qxhost {

// The save file's path: the VCD's with .gtkw in place of its extension.
std::string gtkwave_save_path(const std::string &vcd_path);

void write_gtkwave_save(std::ostream &out, const std::string &vcd_path,
                        const std::string &deliverable, uint64_t tick_ns,
                        int64_t span_ns,
                        const std::vector<trace_channel> &channels);

} // namespace qxhost
