// A recorded run as CSV: a header row (tick, time_s, then the variables'
// names), then one row per recorded cycle. time_s is the cycle stamp in
// seconds. Values are written so a spreadsheet reads them as numbers:
//   BOOL                 1 or 0
//   integers, BYTE ..    decimal
//   REAL, LREAL          the shortest decimal that reads back the same
//   TIME                 seconds (1.3 for T#1s300ms)
//   DATE, TOD, DT        2024-01-31, 12:30:00.25, 2024-01-31 12:30:00
//   STRING               the characters
// A field holding a comma, a quote or a line break is quoted (RFC 4180);
// a variable not sampled in a cycle leaves its field empty.
//
// The writer streams: the header row first, then each cycle's row as it
// comes; numbers are formatted into a buffer of its own (no allocation per
// cycle for the number and time types).
#pragma once

#include "trace/trace_recorder.h"
#include "trace/trace_row.h"

#include <ostream>
#include <span>
#include <vector>

namespace qxhost {

class csv_writer {
public:
    // Writes the header row.
    csv_writer(std::ostream &out, const std::vector<trace_channel> &channels);
    void write(const trace_row &row);

private:
    std::ostream &out_;
    std::vector<uint32_t> type_codes_;
};

// The whole recording.
void write_csv(const trace_recorder &trace, std::ostream &out);

// One CSV field for a sampled value of type_code.
std::string csv_value(uint32_t type_code, std::span<const uint8_t> value);

} // namespace qxhost
