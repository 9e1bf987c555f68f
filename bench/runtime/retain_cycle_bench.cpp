// A cycle (__run) that saves the retain file against one that does not, for
// a program retaining eight values and one retaining 256. The benchmark's
// thread drives the cycles; PLC_shutdown set to 1 before a cycle makes it
// save, as in the final cycle of a stop. The file goes to the current
// directory, which main has made a fresh folder.
#include "bench_libraries.h"
#include "timing.h"

#include <benchmark/benchmark.h>

namespace bench {

namespace {

void run_cycles(benchmark::State &state, const char *library, bool save)
{
    qxhost::deliverable &plc = started_library(library);
    const qxhost::exports &api = plc.api();
    std::vector<int64_t> durations;
    durations.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        __atomic_store_n(api.PLC_shutdown, save ? 1 : 0, __ATOMIC_RELAXED);
        api.PLC_GetTime(api.__CURRENT_TIME);
        durations.push_back(timed_iteration(state, [&] { api.__run(); }));
    }
    __atomic_store_n(api.PLC_shutdown, 0, __ATOMIC_RELAXED);
    report_spread(state, durations, 1000.0, "_us");
}

void retain_cycle_few(benchmark::State &state, bool save)
{
    run_cycles(state, "bench_retain_few", save);
}

void retain_cycle_many(benchmark::State &state, bool save)
{
    run_cycles(state, "bench_retain_many", save);
}

} // namespace

BENCHMARK_CAPTURE(retain_cycle_few, no_save, false)->UseManualTime();
BENCHMARK_CAPTURE(retain_cycle_few, save, true)->UseManualTime();
BENCHMARK_CAPTURE(retain_cycle_many, no_save, false)->UseManualTime();
BENCHMARK_CAPTURE(retain_cycle_many, save, true)->UseManualTime();

} // namespace bench
