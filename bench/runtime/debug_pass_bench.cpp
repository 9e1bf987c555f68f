// One cycle pass of the debugger (__publish_debug) over the 320 cells of
// WATCH and the 111 of the deliverable orvanta2: with every variable
// watched, with debugging on and nothing watched, and with debugging off.
// The host takes each sample and hands it back between passes, outside the
// timed region, so that every pass finds the buffer free. For scale, the
// least a sample can cost: copying each watched value from addresses worked
// out beforehand.
#include "bench_libraries.h"
#include "timing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

const char *const watch_library = "bench_watch";
const char *const ramp_library = "orvanta2";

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
void run_passes(benchmark::State &state, const char *library, watching mode,
                Timed timed)
{
    qxhost::deliverable &plc = started_library(library);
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

void debug_publish_pass(benchmark::State &state, const char *library,
                        watching mode)
{
    auto *publish =
        export_of<void()>(started_library(library), "__publish_debug");
    run_passes(state, library, mode,
               [publish](const qxhost::deliverable &) { publish(); });
}

// The whole cycle (program body, then the same pass), for scale.
void debug_whole_cycle(benchmark::State &state, const char *library,
                       watching mode)
{
    run_passes(state, library, mode,
               [](const qxhost::deliverable &plc) { plc.api().__run(); });
}

// Traces every variable of the library while it lives.
class every_variable_traced {
public:
    explicit every_variable_traced(const qxhost::deliverable &plc)
        : api_(plc.api())
    {
        std::vector<int32_t> indexes;
        for (uint32_t i = 0; i < variable_count(plc); ++i)
            indexes.push_back(static_cast<int32_t>(i));
        if (api_.qx_trace_configure(kDepth, indexes.data(),
                                    static_cast<uint32_t>(indexes.size())))
            throw std::runtime_error("qx_trace_configure refused");
    }
    ~every_variable_traced() { api_.qx_trace_stop(); }
    every_variable_traced(const every_variable_traced &) = delete;
    every_variable_traced &operator=(const every_variable_traced &) = delete;

private:
    // A second of 1 ms cycles; nobody drains it, so from the 1001st pass on
    // each record also drops the oldest, as a host that falls behind makes
    // it do.
    static constexpr uint32_t kDepth = 1000;
    const qxhost::exports &api_;
};

// The same pass with the cycle trace recording every variable: beside the
// sample of every variable, or alone with debugging off.
void trace_publish_pass(benchmark::State &state, const char *library,
                        watching mode)
{
    const qxhost::deliverable &plc = started_library(library);
    const every_variable_traced traced(plc);
    state.counters["record_bytes"] = plc.api().qx_trace_record_size();
    debug_publish_pass(state, library, mode);
}

int64_t median_of(std::vector<int64_t> &durations)
{
    std::sort(durations.begin(), durations.end());
    return durations.empty() ? 0 : durations[durations.size() / 2];
}

// The trace's share, free of the machine's drift: passes with every
// variable watched, alternately with every variable traced and without a
// trace. The time reported is that of the traced passes;
// traced_over_untraced compares the medians of the two kinds.
void trace_cost_alternating(benchmark::State &state, const char *library)
{
    qxhost::deliverable &plc = started_library(library);
    auto *publish = export_of<void()>(plc, "__publish_debug");
    prepare(plc, watching::every_variable);
    std::vector<int64_t> traced, untraced;
    std::optional<every_variable_traced> trace;
    for (auto _ : state) {
        trace.emplace(plc);
        traced.push_back(timed_iteration(state, publish));
        take_sample(plc.api());
        trace.reset();
        const int64_t start = plat_monotonic_ns();
        publish();
        untraced.push_back(plat_monotonic_ns() - start);
        take_sample(plc.api());
    }
    const int64_t with = median_of(traced), without = median_of(untraced);
    state.counters["p50_traced_ns"] = static_cast<double>(with);
    state.counters["p50_untraced_ns"] = static_cast<double>(without);
    if (without)
        state.counters["traced_over_untraced"] =
            static_cast<double>(with) / static_cast<double>(without);
    prepare(plc, watching::nothing);
}

struct value_source {
    const uint8_t *address;
    uint32_t size;
};

// Where each variable's sampled bytes lie, and how many, as UnpackVar and
// the type sizes give them now.
std::vector<value_source> value_sources(const qxhost::deliverable &plc)
{
    std::vector<value_source> sources;
    for (uint32_t i = 0; i < variable_count(plc); ++i) {
        const dbgvardsc_t &entry = plc.api().dbgvardsc[i];
        if (entry.type_code >= QX_TYPE_NONE)
            continue;
        void *real = nullptr;
        uint8_t flags = 0;
        const auto *value = static_cast<const uint8_t *>(
            plc.api().UnpackVar(&entry, &real, &flags));
        uint32_t size = qx_type_size(entry.type_code);
        if (entry.type_code % 20 == QX_STRING)
            size = std::min<uint32_t>(value[0] + 1u, size);
        sources.push_back({value, size});
    }
    return sources;
}

// The reference the pass is held against: every watched value copied back
// to back from addresses known beforehand, nothing else.
void reference_copy(benchmark::State &state, const char *library)
{
    const qxhost::deliverable &plc = started_library(library);
    const std::vector<value_source> sources = value_sources(plc);
    std::vector<uint8_t> sample(sources.size() * 127);
    std::vector<int64_t> durations;
    durations.reserve(static_cast<size_t>(state.max_iterations));
    uint32_t sample_bytes = 0;
    int64_t total_ns = 0;
    for (auto _ : state) {
        const int64_t ns = timed_iteration(state, [&] {
            uint8_t *cursor = sample.data();
            for (const value_source &source : sources) {
                std::memcpy(cursor, source.address, source.size);
                cursor += source.size;
            }
            benchmark::DoNotOptimize(cursor);
            sample_bytes = static_cast<uint32_t>(cursor - sample.data());
        });
        benchmark::ClobberMemory();
        durations.push_back(ns);
        total_ns += ns;
    }
    set_counters(state, static_cast<uint32_t>(sources.size()), sample_bytes,
                 total_ns);
    report_spread(state, durations, 1.0, "_ns");
}

// The cost of the two clock readings around each timed call.
void debug_clock_pair(benchmark::State &state)
{
    for (auto _ : state)
        timed_iteration(state, [] {});
}

} // namespace

BENCHMARK_CAPTURE(debug_publish_pass, every_variable_watched, watch_library,
                  watching::every_variable)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_publish_pass, nothing_watched, watch_library,
                  watching::nothing)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_publish_pass, debugging_off, watch_library,
                  watching::debugging_off)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_whole_cycle, every_variable_watched, watch_library,
                  watching::every_variable)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_publish_pass, orvanta2_every_variable_watched,
                  ramp_library, watching::every_variable)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_publish_pass, orvanta2_nothing_watched, ramp_library,
                  watching::nothing)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_whole_cycle, orvanta2_every_variable_watched,
                  ramp_library, watching::every_variable)
    ->UseManualTime();
BENCHMARK_CAPTURE(reference_copy, orvanta2_every_variable, ramp_library)
    ->UseManualTime();
BENCHMARK_CAPTURE(trace_publish_pass, orvanta2_every_variable_watched,
                  ramp_library, watching::every_variable)
    ->UseManualTime();
BENCHMARK_CAPTURE(trace_publish_pass, orvanta2_debugging_off, ramp_library,
                  watching::debugging_off)
    ->UseManualTime();
BENCHMARK_CAPTURE(debug_publish_pass, orvanta2_debugging_off, ramp_library,
                  watching::debugging_off)
    ->UseManualTime();
BENCHMARK_CAPTURE(trace_cost_alternating, orvanta2_every_variable, ramp_library)
    ->UseManualTime()
    ->Iterations(20000);
BENCHMARK(debug_clock_pair)->UseManualTime();

} // namespace bench
