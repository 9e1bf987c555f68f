// One cycle pass of the debugger (__publish_debug) over the 320 cells of
// WATCH: with every variable watched, with debugging on and nothing
// watched, and with debugging off. The host takes each sample and hands it
// back between passes, outside the timed region, so that every pass finds
// the buffer free.
#include "bench_libraries.h"
#include "timing.h"

#include <benchmark/benchmark.h>

namespace bench {

namespace {

const char *const watch_library = "bench_watch";

enum class watching { every_variable, nothing, debugging_off };

uint32_t variable_count(const qxhost::deliverable &plc)
{
    return static_cast<uint32_t>(plc.description().variables.size());
}

// Sets the watch list the way a debugging host does.
void prepare(const qxhost::deliverable &plc, watching mode)
{
    const qxhost::exports &api = plc.api();
    api.suspendDebug(0);
    api.ResetDebugVariables();
    if (mode == watching::every_variable) {
        for (uint32_t i = 0; i < variable_count(plc); ++i)
            api.RegisterDebugVariable(static_cast<int>(i), nullptr);
    }
    api.resumeDebug();
    if (mode == watching::debugging_off)
        api.suspendDebug(1);
}

// The host's side: take the sample the pass published, then free it.
uint32_t take_sample(const qxhost::exports &api)
{
    uint32_t tick = 0, size = 0;
    void *buffer = nullptr;
    if (api.GetDebugData(&tick, &size, &buffer) != 0)
        return 0;
    benchmark::DoNotOptimize(buffer);
    api.FreeDebugData();
    return size;
}

void set_counters(benchmark::State &state, uint32_t watched,
                  uint32_t sample_bytes, int64_t total_ns)
{
    state.counters["watched"] = watched;
    state.counters["sample_bytes"] = sample_bytes;
    if (watched && state.iterations())
        state.counters["ns_per_watched"] =
            static_cast<double>(total_ns) /
            (static_cast<double>(state.iterations()) * watched);
}

// What is timed: the pass alone, or the whole cycle around it.
template <class Timed>
void run_passes(benchmark::State &state, watching mode, Timed timed)
{
    qxhost::deliverable &plc = started_library(watch_library);
    prepare(plc, mode);
    const bool publishes = mode != watching::debugging_off;
    const uint32_t watched =
        mode == watching::every_variable ? variable_count(plc) : 0;
    std::vector<int64_t> durations;
    durations.reserve(static_cast<size_t>(state.max_iterations));
    uint32_t sample_bytes = 0;
    int64_t total_ns = 0;
    for (auto _ : state) {
        const int64_t ns = timed_iteration(state, [&] { timed(plc); });
        durations.push_back(ns);
        total_ns += ns;
        if (publishes)
            sample_bytes = take_sample(plc.api());
    }
    set_counters(state, watched, sample_bytes, total_ns);
    report_spread(state, durations, 1.0, "_ns");
    prepare(plc, watching::nothing);
}

void debug_publish_pass(benchmark::State &state, watching mode)
{
    auto *publish =
        export_of<void()>(started_library(watch_library), "__publish_debug");
    run_passes(state, mode,
               [publish](const qxhost::deliverable &) { publish(); });
}

// The whole cycle (program body, then the same pass), for scale.
void debug_whole_cycle(benchmark::State &state, watching mode)
{
    run_passes(state, mode,
               [](const qxhost::deliverable &plc) { plc.api().__run(); });
}

// The cost of the two clock readings around each timed call.
void debug_clock_pair(benchmark::State &state)
{
    for (auto _ : state)
        timed_iteration(state, [] {});
}

} // namespace

BENCHMARK_CAPTURE(debug_publish_pass, every_variable_watched,
                  watching::every_variable)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_publish_pass, nothing_watched, watching::nothing)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_publish_pass, debugging_off, watching::debugging_off)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_whole_cycle, every_variable_watched,
                  watching::every_variable)
    ->UseManualTime();
BENCHMARK(debug_clock_pair)->UseManualTime();

} // namespace bench
