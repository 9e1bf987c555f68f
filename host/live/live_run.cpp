#include "live/live_run.h"

#include "clock/host_clock.h"
#include "clock/interrupts.h"
#include "clock/nanoseconds.h"
#include "live/run_stats.h"
#include "live/tick_note.h"
#include "load/deliverable.h"
#include "load/retain_files.h"
#include "sim/sim_cycles.h"
#include "sync/sync_run.h"
#include "trace/ring_trace.h"

#include <cstdio>
#include <optional>
#include <string>

namespace qxhost {

namespace {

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

} // namespace

int run_live(deliverable &plc, debug_session &session,
             const live_run_options &options)
{
    const exports &api = plc.api();
    if (options.tick_ns) {
        *api.common_ticktime__ = options.tick_ns;
        const std::string note = tick_rounding_note(options.tick_ns);
        if (!note.empty())
            std::fprintf(stderr, "note: %s: %s\n", options.name.c_str(),
                         note.c_str());
    }
    const uint32_t first_tick = *api.__tick;
    std::optional<trace_stream> trace;
    if (options.traces.wanted())
        trace.emplace(options.traces, plc.description(),
                      *api.common_ticktime__);
    std::optional<ring_trace> ring;
    if (trace && options.traces.lossless)
        ring.emplace(plc, watched_names(session), *trace, first_tick,
                     cycle_period_ns(*api.common_ticktime__));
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
    session.apply();
    if (ring)
        ring->start();
    python_thread python(plc, options.python);
    run_stats stats(first_tick, *api.common_ticktime__);
    sync_run sync(plc, options.sync, options.seconds, &stats);
    watch_options watch = options.watch;
    watch.seconds = options.seconds;
    watch.trace = trace && !ring ? &*trace : nullptr;
    watch.stats = &stats;
    watch.before_stop = [&sync] { sync.end_events(); };
    const watch_report report = run_watched(plc, session, watch);
    python.finish();
    sync.finish();
    const double elapsed = seconds_of(static_cast<double>(now_ns() - started));
    const uint32_t ticks = *api.__tick - first_tick;
    std::printf("%s: stopped%s after %u ticks in %.3f s\n",
                options.name.c_str(), ending(report).c_str(), ticks, elapsed);
    std::printf("%s: %s\n", options.name.c_str(),
                stats_line(stats.figures()).c_str());
    if (ring) {
        ring->finish();
        report_ring_trace(*ring);
    }
    return !trace || trace->finish() ? 0 : 1;
}

} // namespace qxhost
