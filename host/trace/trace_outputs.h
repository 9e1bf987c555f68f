// The trace files a run was asked for (--vcd, --csv, --svg, --png,
// --plot) and writing them from the recorder at the end of the run.
#pragma once

#include "trace/trace_recorder.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace qxhost {

struct trace_files {
    std::string vcd;
    std::string csv;
    std::string svg;
    std::string png;
    // Variables of the timing diagram; all recorded ones when empty.
    std::vector<std::string> plots;
    // A real-time run's files come from the runtime's cycle trace: every
    // cycle of the variables watched at the start (see ring_trace.h).
    bool lossless = false;

    bool wanted() const
    {
        return !vcd.empty() || !csv.empty() || !svg.empty() || !png.empty();
    }
};

void add_trace_options(CLI::App &app, trace_files &files);

// Writes every file asked for and names each on stdout. A file that cannot
// be written, or a PNG without a converter, is one line on stderr; false
// then.
bool write_trace_files(const trace_recorder &trace, const trace_files &files);

} // namespace qxhost
