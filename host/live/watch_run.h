// A watched run of a started deliverable: samples and log records printed
// as they arrive, commands carried out as they are typed, and a clean stop.
#pragma once

#include "debug/debug_session.h"
#include "live/run_stats.h"
#include "trace/trace_stream.h"

#include <cstdint>
#include <functional>

namespace qxhost {

struct watch_options {
    // Stop after this many seconds; not positive: at Ctrl-C or quit.
    double seconds = 0;
    // Show every Nth sample; 0: only samples whose values changed.
    uint32_t every = 0;
    bool show_log = false;
    bool read_commands = true;
    // Show the watch table on the terminal instead of sample lines (see
    // console_table.h); commands are read by the table.
    bool table = false;
    // Given every sample, stamped with its arrival (ns since the run
    // started), when set; stats also answers the stats command.
    trace_stream *trace = nullptr;
    run_stats *stats = nullptr;
    // Given every sample with values, when set (a recording).
    std::function<void(const debug_sample &)> on_sample;
    // Called once the run is over, just before the PLC is stopped.
    std::function<void()> before_stop;
};

struct watch_report {
    bool interrupted = false;
    bool quit = false;
};

// Runs plc (started, its session applied) until the end, then closes the
// session, stops plc and joins the sample and log threads.
watch_report run_watched(deliverable &plc, debug_session &session,
                         const watch_options &options);

} // namespace qxhost
