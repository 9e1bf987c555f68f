/*
 * Carries out one real-time run from setup to exit code. The optional trace, ring trace and
 * recorder are set up before the PLC starts, because they need the first tick and the final cycle
 * period. Then the session's watch list and forces are applied, the helper threads start, and
 * run_watched() holds control until the run ends. Afterwards the helpers are finished in order and
 * the results reported. The hooks given to the session, the Python thread and the watch loop refer
 * to local objects, so the order of declaration matters.
 */
#include "live/live_run.h"

#include "clock/host_clock.h"
#include "clock/interrupts.h"
#include "clock/nanoseconds.h"
#include "live/console_table.h"
#include "live/cycle_stamps.h"
#include "live/run_stats.h"
#include "live/tick_note.h"
#include "load/deliverable.h"
#include "load/retain_files.h"
#include "platform.h"
#include "sim/sim_cycles.h"
#include "sync/sync_run.h"
#include "trace/ring_trace.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace qxhost {

namespace {

// An interrupt is named in preference to quit; a run that ended by itself adds nothing.
std::string ending(const watch_report &report)
{
    if (report.interrupted)
        return std::string(" by ") + interrupt_name();
    return report.quit ? " by quit" : "";
}

void announce(const deliverable &plc, const live_run_options &options)
{
    std::printf(
        "%s: running %s, tick %.3f ms%s\n", options.name.c_str(),
        plc.description().program.c_str(),
        milliseconds_of(static_cast<double>(*plc.api().common_ticktime__)),
        options.seconds > 0 ? "" : " (Ctrl-C or quit stops)");
    std::fflush(stdout);
}

// The recording of a run with --record: the cycles' stamps from the
// runtime's trace, the hand-overs from the session, the samples.
struct recorder {
    // Must be built before the PLC starts, since stamps configures the runtime's trace. The
    // session keeps a hook that holds this, so the recorder must stay where it was built.
    recorder(deliverable &plc, debug_session &session,
             const recording_options &options, uint32_t first_tick)
        : stamps(plc), recording(plc, options, first_tick,
                                 cycle_period_ns(*plc.api().common_ticktime__))
    {
        session.on_apply(
            [this](const applied_list &list) { recording.applied(list); });
    }

    // Call it once the PLC has stopped. Only a recording that cannot be written is a failure; an
    // inexact cycle or lost stamps are reported as notes.
    bool finish(const deliverable &plc, const recording_options &options)
    {
        // by_tick() is complete only after this.
        stamps.finish();
        std::string message;
        if (!recording.write(*plc.api().__tick, stamps.by_tick(), &message)) {
            std::fprintf(stderr, "%s: --record: %s\n", options.file.c_str(),
                         message.c_str());
            return false;
        }
        if (const uint32_t cycle = recording.first_inexact_cycle())
            std::fprintf(stderr,
                         "note: %s: a change met a running cycle in cycle "
                         "%u; a replay may differ from there\n",
                         options.file.c_str(), cycle);
        if (stamps.dropped())
            std::fprintf(stderr, "note: %s: %u cycle stamps lost\n",
                         options.file.c_str(), stamps.dropped());
        std::printf("recorded %s\n", options.file.c_str());
        return true;
    }

    cycle_stamps stamps;
    run_recording recording;
};

// The table on a terminal, unless asked for lines, or Python's trace
// would write into it.
bool wants_table(const live_run_options &options)
{
    // Both ends must be terminals, because the table draws on the output and reads its keys from
    // the input.
    return !options.plain && options.watch.read_commands &&
           console_table::available() && plat_is_terminal(stdout) &&
           plat_is_terminal(stdin) && !options.python.trace;
}

} // namespace

int run_live(deliverable &plc, debug_session &session,
             const live_run_options &options)
{
    const exports &api = plc.api();
    // Zero keeps the deliverable's own period. The change comes first because the trace, the
    // recorder and the statistics below read the period from here.
    if (options.tick_ns) {
        *api.common_ticktime__ = options.tick_ns;
        const std::string note = tick_rounding_note(options.tick_ns);
        if (!note.empty())
            std::fprintf(stderr, "note: %s: %s\n", options.name.c_str(),
                         note.c_str());
    }
    // Read before the start, so that cycles can be counted from the beginning of this run.
    const uint32_t first_tick = *api.__tick;
    std::optional<trace_stream> trace;
    if (options.traces.wanted())
        trace.emplace(options.traces, plc.description(),
                      *api.common_ticktime__);
    std::optional<ring_trace> ring;
    if (trace && options.traces.lossless)
        ring.emplace(plc, watched_names(session), *trace, first_tick,
                     cycle_period_ns(*api.common_ticktime__));
    std::optional<recorder> record;
    if (!options.record.file.empty()) {
        if (ring)
            throw std::runtime_error("--record and --lossless do not mix: "
                                     "both use the runtime's cycle trace");
        record.emplace(plc, session, options.record, first_tick);
    }
    const std::string retain_note = retain_start_note(plc);
    if (!retain_note.empty())
        std::fprintf(stderr, "note: %s\n", retain_note.c_str());
    catch_interrupts();
    if (!plc.start()) {
        std::fprintf(stderr, "%s: startPLC failed\n", options.name.c_str());
        return 1;
    }
    announce(plc, options);
    const int64_t started = now_ns();
    // The recorder set its hook when it was built, so the first forces can reach the recording
    // too.
    session.apply();
    if (ring)
        ring->start();
    if (record)
        record->stamps.start();
    python_options python_wanted = options.python;
    // The PLC thread may be counting while a reply arrives, hence the atomic read of the tick.
    // record and api are declared before the Python thread and so outlive it.
    if (record)
        python_wanted.on_reply = [&record, &api](const std::string &reply) {
            record->recording.python_reply(
                __atomic_load_n(api.__tick, __ATOMIC_SEQ_CST), reply);
        };
    python_thread python(plc, python_wanted);
    run_stats stats(first_tick, *api.common_ticktime__);
    sync_run sync(plc, options.sync, options.seconds, &stats);
    watch_options watch = options.watch;
    watch.seconds = options.seconds;
    watch.table = wants_table(options);
    // With a ring trace the ring feeds the trace files; the watch loop gets none, or the two would
    // write to the same stream.
    watch.trace = trace && !ring ? &*trace : nullptr;
    watch.stats = &stats;
    watch.before_stop = [&sync] { sync.end_events(); };
    if (record)
        watch.on_sample = [&record](const debug_sample &sample) {
            record->recording.sample(sample);
        };
    const watch_report report = run_watched(plc, session, watch);
    python.finish();
    sync.finish();
    const double elapsed = seconds_of(static_cast<double>(now_ns() - started));
    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 gives 16
    // ticks. The plain read relies on the PLC having stopped.
    const uint32_t ticks = *api.__tick - first_tick;
    std::printf("%s: stopped%s after %u ticks in %.3f s\n",
                options.name.c_str(), ending(report).c_str(), ticks, elapsed);
    std::printf("%s: %s\n", options.name.c_str(),
                stats_line(stats.figures()).c_str());
    // The ring comes before trace->finish() below, because it was built to write into that trace.
    if (ring) {
        ring->finish();
        report_ring_trace(*ring);
    }
    // Done in a statement of its own, so that the recording is written even if the trace fails.
    // The exit code is 0 only if both succeed.
    const bool recorded = !record || record->finish(plc, options.record);
    return (!trace || trace->finish()) && recorded ? 0 : 1;
}

} // namespace qxhost
