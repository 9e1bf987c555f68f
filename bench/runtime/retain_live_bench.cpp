// The retain save on the real PLC thread, at the product's 20 ms tick:
// KEEPLIVE runs for a few seconds, saving once a second as a running PLC
// does. Its body records the thread's processor time and the last save's
// CRC each cycle: the difference between two cycles' times is one whole
// cycle's processor time (its wake included), and a new CRC marks the
// cycle before as one that saved.
#include "bench_libraries.h"
#include "live_stamps.h"

#include "platform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

namespace {

const char *const live_library = "bench_retain_live";
constexpr uint64_t tick_ns = 20000000;
constexpr uint32_t run_ms = 8000;
char live_program_id[] = "0123456789abcdef0123456789abcdef";

double at_share(const std::vector<int64_t> &sorted, double share)
{
    if (sorted.empty())
        return 0;
    const auto rank =
        static_cast<size_t>(share * static_cast<double>(sorted.size() - 1));
    return static_cast<double>(sorted[rank]) / 1000.0;
}

struct cycle_costs {
    std::vector<int64_t> ordinary, saving;
};

// Processor time of each cycle but the last, from one body to the next,
// sorted by whether the cycle saved.
cycle_costs costs_of(const qxhost::deliverable &plc)
{
    const auto *cpu = export_of<int64_t>(plc, live::cpu_symbol);
    const auto *crc = export_of<uint32_t>(plc, live::crc_symbol);
    const uint32_t count =
        std::min(*export_of<uint32_t>(plc, live::count_symbol), live::capacity);
    cycle_costs costs;
    for (uint32_t i = 1; i < count; ++i) {
        auto &kind = crc[i] != crc[i - 1] ? costs.saving : costs.ordinary;
        kind.push_back(cpu[i] - cpu[i - 1]);
    }
    return costs;
}

void report(benchmark::State &state, cycle_costs costs)
{
    std::sort(costs.ordinary.begin(), costs.ordinary.end());
    std::sort(costs.saving.begin(), costs.saving.end());
    state.counters["cycles"] =
        static_cast<double>(costs.ordinary.size() + costs.saving.size());
    state.counters["ordinary_p50_us"] = at_share(costs.ordinary, 0.5);
    state.counters["ordinary_p99_us"] = at_share(costs.ordinary, 0.99);
    state.counters["ordinary_max_us"] = at_share(costs.ordinary, 1.0);
    state.counters["saves"] = static_cast<double>(costs.saving.size());
    state.counters["save_p50_us"] = at_share(costs.saving, 0.5);
    state.counters["save_max_us"] = at_share(costs.saving, 1.0);
}

void retain_live(benchmark::State &state)
{
    qxhost::deliverable &plc = loaded_library(live_library);
    const qxhost::exports &api = plc.api();
    cycle_costs costs;
    for (auto _ : state) {
        *export_of<uint32_t>(plc, live::count_symbol) = 0;
        *api.common_ticktime__ = tick_ns;
        *api.PLC_ID = live_program_id;
        const int64_t start = plat_monotonic_ns();
        if (!plc.start()) {
            state.SkipWithError("startPLC failed");
            break;
        }
        plat_sleep_ms(run_ms);
        plc.stop();
        state.SetIterationTime(
            static_cast<double>(plat_monotonic_ns() - start) * 1e-9);
        costs = costs_of(plc);
    }
    report(state, costs);
}

} // namespace

BENCHMARK(retain_live)->Iterations(1)->UseManualTime();

} // namespace bench
