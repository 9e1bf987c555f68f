// The web monitor's JSON: a deliverable's variables, one sample as the
// page shows it, and the message log's records.
#pragma once

#include "debug/debug_session.h"
#include "debug/log_reader.h"
#include "load/description.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

// {"deliverable", "program", "variables": [{"name", "type", "retained"}]}
// in index order.
nlohmann::json variables_json(const project_description &description);

// The values of the watched variables (watches: one client's list) in the
// sample: {"number", "tick", "values": [[name, text, plotted, forced]]},
// where plotted is the value as a number for the trend (BOOL 0 or 1,
// TIME and the other time types in milliseconds; null for a STRING) and
// forced the forced value's text or null.
std::string sample_json(const debug_sample &sample, uint64_t number,
                        const std::vector<watch_entry> &watches);

// {"number", "level", "tick", "time", "text"}, or "lost" records instead
// of the tick, time and text.
nlohmann::json log_json(uint64_t number, const log_record &record);

} // namespace qxhost
