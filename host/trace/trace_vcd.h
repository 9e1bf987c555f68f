// A recorded run as a value change dump (VCD) for waveform viewers such as
// GTKWave. Times are nanoseconds ($timescale 1 ns) from the cycle stamps.
// Scope "run" holds the cycle's tick (32-bit); the deliverable's scope
// holds its variables, instance members in a scope per instance
// (DOSE_CTU.CV is CV in scope DOSE_CTU).
//
// How each type is written:
//   BOOL                  wire 1
//   SINT .. LINT          integer of 8 .. 64 bits (two's complement)
//   USINT .. ULINT,
//   BYTE .. LWORD         wire of 8 .. 64 bits
//   REAL, LREAL           real
//   TIME                  integer 64: nanoseconds
//   DATE, DT              integer 64: nanoseconds since 1970-01-01 UTC
//   TOD                   integer 64: nanoseconds since midnight
//   STRING                wire 1008: the characters, 8 bits each, the
//                         last character in the lowest byte (a viewer's
//                         ASCII format shows the text)
// A variable not sampled in a cycle (not watched then) reads x; a REAL
// keeps its last value.
//
// The writer streams: the header goes out first, then each cycle's
// changes as it comes, formatted into a buffer of its own (no allocation
// per cycle). When the number of cycles is not known at the start, a
// closing comment gives it.
#pragma once

#include "trace/trace_recorder.h"
#include "trace/trace_row.h"

#include <optional>
#include <ostream>
#include <vector>

namespace qxhost {

class vcd_writer {
public:
    // Writes the header: the channels, and cycles in the comment when known.
    vcd_writer(std::ostream &out, const std::string &deliverable,
               uint64_t tick_ns, const std::vector<trace_channel> &channels,
               std::optional<size_t> cycles);
    // Writes what changed in this cycle.
    void write(const trace_row &row);
    // Writes the closing comment when the count was not known at the start.
    void finish(size_t cycles);

private:
    struct last_value {
        bool written = false;
        bool sampled = false;
        std::vector<uint8_t> bytes;
    };
    bool changed(size_t channel, std::span<const uint8_t> value);
    void write_change(size_t channel, std::span<const uint8_t> value);

    std::ostream &out_;
    std::vector<trace_channel> channels_;
    std::vector<std::string> codes_;
    std::vector<last_value> last_;
    bool count_known_;
    bool first_ = true;
    int64_t time_ = 0;
};

// The whole recording, its count in the header.
void write_vcd(const trace_recorder &trace, std::ostream &out);

// The scope of the deliverable's variables: its name in identifier
// characters.
std::string vcd_scope(const std::string &deliverable);

// The reference of a variable in the VCD, as a viewer names it: the scopes
// and the name, joined by dots ("kestova2.BLINK_TON1.ET").
std::string vcd_path(const std::string &deliverable, const std::string &name);

// VCD identifier code of the n-th variable: '!' .. '~', then two
// characters and so on.
std::string vcd_identifier(size_t n);

} // namespace qxhost
