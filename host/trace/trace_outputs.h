// The trace files a run was asked for (--vcd, --csv, --svg, --png,
// --plot): the options, checking the paths before the run, and writing the
// diagrams at its end (trace_stream writes the rest as the run goes).
#pragma once

#include "trace/timing_summary.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>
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

// Throws std::runtime_error "cannot write PATH" when a file asked for
// cannot be created or written; leaves no file behind that was not there.
void check_trace_paths(const trace_files &files);

// Writes a text file whole; false with one line on stderr when it cannot.
bool write_text_file(const std::string &path,
                     const std::function<void(std::ostream &)> &write);

// Draws the diagrams asked for (--svg, --png) and names each on stdout. A
// file that cannot be written, or a PNG without a converter, is one line on
// stderr; false then.
bool write_diagram_files(const timing_summary &summary,
                         const trace_files &files);

} // namespace qxhost
