// A real-time run watched live: samples and the log as they arrive, typed
// commands, the Python thread and the sync source if asked, and at the end
// the run's statistics and trace files.
#pragma once

#include "debug/debug_session.h"
#include "live/run_recording.h"
#include "live/watch_run.h"
#include "python/python_thread.h"
#include "sync/sync_source.h"
#include "trace/trace_outputs.h"

#include <cstdint>
#include <string>

namespace qxhost {

struct live_run_options {
    std::string name;
    double seconds = 0;
    uint64_t tick_ns = 0;
    watch_options watch;
    python_options python;
    sync_schedule sync;
    trace_files traces;
    // --plain: lines even on a terminal.
    bool plain = false;
    // --record FILE (and --record-expect).
    recording_options record;
};

// Starts plc (loaded, its session holding the command line's watch list and
// forces), runs it until the end and stops it; returns the exit code.
int run_live(deliverable &plc, debug_session &session,
             const live_run_options &options);

} // namespace qxhost
