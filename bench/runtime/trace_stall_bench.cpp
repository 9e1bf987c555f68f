// A host that stalls, at a 1 ms tick with real ticks: how many cycles
// reach it through the sample (GetDebugData, which a late host misses) and
// through the cycle trace (qx_trace_read, drained after each stall). The
// library (kestova2, every variable watched and traced) runs on its own
// PLC thread for two seconds; the host's two readers each stall for the
// benchmark's argument in milliseconds after every sample or drain.
#include "bench_libraries.h"

#include "platform.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bench {

namespace {

const char *const stall_library = "kestova2";
constexpr uint32_t kRunMs = 2000;
// Twice the longest stall measured, in 1 ms cycles.
constexpr uint32_t kTraceDepth = 400;

void watch_and_trace_everything(const qxhost::deliverable &plc)
{
    const qxhost::exports &api = plc.api();
    std::vector<int32_t> indexes;
    api.suspendDebug(0);
    for (const qxhost::variable_info &variable : plc.description().variables) {
        if (variable.type_code >= QX_TYPE_NONE)
            continue;
        api.RegisterDebugVariable(static_cast<int>(variable.index), nullptr);
        indexes.push_back(static_cast<int32_t>(variable.index));
    }
    api.resumeDebug();
    if (api.qx_trace_configure(kTraceDepth, indexes.data(),
                               static_cast<uint32_t>(indexes.size())))
        throw std::runtime_error("qx_trace_configure refused");
}

struct delivered {
    std::atomic<uint32_t> samples{0};
    std::atomic<uint32_t> records{0};
    std::atomic<uint32_t> dropped{0};
};

void read_samples(const qxhost::exports &api, uint32_t stall_ms, delivered &got)
{
    uint32_t tick = 0, size = 0;
    void *buffer = nullptr;
    while (api.GetDebugData(&tick, &size, &buffer) == 0) {
        if (size)
            ++got.samples;
        plat_sleep_ms(stall_ms);
        api.FreeDebugData();
    }
}

// Drains until the trace has ended and nothing is left.
void read_trace(const qxhost::exports &api, uint32_t stall_ms, delivered &got)
{
    std::vector<uint8_t> buffer(size_t{api.qx_trace_record_size()} *
                                kTraceDepth);
    uint32_t records = 0, dropped = 0;
    while (api.qx_trace_read(buffer.data(),
                             static_cast<uint32_t>(buffer.size()), &records,
                             &dropped) == 0) {
        got.records += records;
        got.dropped += dropped;
        plat_sleep_ms(stall_ms);
    }
}

void trace_stalled_host(benchmark::State &state)
{
    const auto stall_ms = static_cast<uint32_t>(state.range(0));
    qxhost::deliverable &plc = loaded_library(stall_library);
    const qxhost::exports &api = plc.api();
    delivered got;
    uint32_t cycles = 0;
    for (auto _ : state) {
        watch_and_trace_everything(plc);
        *api.common_ticktime__ = 1000000;
        const uint32_t first_tick = *api.__tick;
        if (!plc.start())
            throw std::runtime_error("startPLC failed");
        std::thread samples(read_samples, std::cref(api), stall_ms,
                            std::ref(got));
        std::thread trace(read_trace, std::cref(api), stall_ms, std::ref(got));
        plat_sleep_ms(kRunMs);
        plc.stop();
        // The final cycle's record is in the ring before the trace stops.
        api.qx_trace_stop();
        samples.join();
        trace.join();
        cycles = *api.__tick - first_tick;
    }
    state.counters["cycles"] = cycles;
    state.counters["samples_pct"] = 100.0 * got.samples.load() / cycles;
    state.counters["recorded_pct"] = 100.0 * got.records.load() / cycles;
    state.counters["dropped"] = got.dropped.load();
}

} // namespace

BENCHMARK(trace_stalled_host)
    ->Arg(5)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace bench
