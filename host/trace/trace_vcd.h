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
#pragma once

#include "trace/trace_recorder.h"

#include <ostream>

namespace qxhost {

void write_vcd(const trace_recorder &trace, std::ostream &out);

// VCD identifier code of the n-th variable: '!' .. '~', then two
// characters and so on.
std::string vcd_identifier(size_t n);

} // namespace qxhost
