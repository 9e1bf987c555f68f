// The message log: LogMessage throughput from one and from four writer
// threads (all on one level, or each on a level of its own), beside a plain
// lock-free ring doing the same work, and the cost of GetLogMessage for the
// newest record and for the oldest one still in a full ring.
#include "bench_libraries.h"

#include "platform.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

namespace {

// Any of the benchmark libraries has the log; this one logs nothing itself.
const char *const log_library = "bench_watch";
constexpr uint8_t shared_level = 2;
constexpr uint8_t read_level = 3;

const qxhost::exports &log_api() { return loaded_library(log_library).api(); }

void fresh_log(const benchmark::State &) { log_api().ResetLogCount(); }

std::vector<char> message_of(int64_t size)
{
    std::vector<char> message(static_cast<size_t>(size));
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<char>('a' + i % 26);
    return message;
}

void append_messages(benchmark::State &state, uint8_t level)
{
    const qxhost::exports &api = log_api();
    const std::vector<char> message = message_of(state.range(0));
    const auto length = static_cast<uint32_t>(message.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(api.LogMessage(level, message.data(), length));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void log_append_one_level(benchmark::State &state)
{
    append_messages(state, shared_level);
}

void log_append_own_level(benchmark::State &state)
{
    append_messages(state,
                    static_cast<uint8_t>(state.thread_index() % QX_LOG_LEVELS));
}

// The reference: a ring of the log's size and record layout, reserved with
// one atomic add and filled with plain memcpy, the record stamped with the
// wall clock and a tick as LogMessage stamps it. No reader is safe beside
// it; it shows what the appending alone costs.
namespace plain_ring {

constexpr uint32_t mask = QX_LOG_RING_SIZE - 1;
alignas(64) uint8_t ring[QX_LOG_RING_SIZE];
alignas(64) std::atomic<uint64_t> cursor{0};
uint32_t tick = 0;

struct header {
    uint32_t index, size, tick;
    int32_t sec, nsec;
};

void put(uint32_t position, const void *bytes, uint32_t length)
{
    const uint32_t at = position & mask;
    const uint32_t first =
        length < QX_LOG_RING_SIZE - at ? length : QX_LOG_RING_SIZE - at;
    std::memcpy(ring + at, bytes, first);
    std::memcpy(ring, static_cast<const uint8_t *>(bytes) + first,
                length - first);
}

void append(const char *message, uint32_t length)
{
    int32_t sec = 0;
    uint16_t ms = 0;
    plat_wall_clock(&sec, &ms);
    const uint32_t size = length + QX_LOG_HEADER_SIZE;
    const uint64_t at =
        cursor.fetch_add((uint64_t{1} << 32) + size, std::memory_order_acq_rel);
    const header h{static_cast<uint32_t>(at >> 32), length,
                   __atomic_load_n(&tick, __ATOMIC_RELAXED), sec,
                   int32_t{ms} * 1000000};
    put(static_cast<uint32_t>(at), message, length);
    put(static_cast<uint32_t>(at) + length, &h, sizeof h);
}

} // namespace plain_ring

void log_append_plain_ring(benchmark::State &state)
{
    const std::vector<char> message = message_of(state.range(0));
    const auto length = static_cast<uint32_t>(message.size());
    for (auto _ : state) {
        plain_ring::append(message.data(), length);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Fills the level's ring several times over with records of one size.
void fill_ring(const qxhost::exports &api, uint32_t size)
{
    api.ResetLogCount();
    const std::vector<char> message = message_of(size);
    const uint32_t records = 3 * QX_LOG_RING_SIZE / (size + QX_LOG_HEADER_SIZE);
    for (uint32_t i = 0; i < records; ++i)
        api.LogMessage(read_level, message.data(), size);
}

// The oldest index GetLogMessage still finds.
uint32_t oldest_index(const qxhost::exports &api, uint32_t size)
{
    const uint32_t count = api.GetLogCount(read_level);
    std::vector<char> buffer(QX_LOG_MAX_MESSAGE);
    uint32_t tick = 0;
    int32_t sec = 0, nsec = 0;
    uint32_t index = count - QX_LOG_RING_SIZE / (size + QX_LOG_HEADER_SIZE) - 1;
    while (api.GetLogMessage(read_level, index, buffer.data(),
                             QX_LOG_MAX_MESSAGE, &tick, &sec, &nsec) != size)
        ++index;
    return index;
}

// range(0): message size; range(1): 0 for the newest record, 1 for the
// oldest one still there.
void log_read(benchmark::State &state)
{
    const qxhost::exports &api = log_api();
    const auto size = static_cast<uint32_t>(state.range(0));
    fill_ring(api, size);
    const uint32_t newest = api.GetLogCount(read_level) - 1;
    const uint32_t wanted =
        state.range(1) == 0 ? newest : oldest_index(api, size);
    std::vector<char> buffer(QX_LOG_MAX_MESSAGE);
    uint32_t tick = 0;
    int32_t sec = 0, nsec = 0;
    for (auto _ : state) {
        const uint32_t got =
            api.GetLogMessage(read_level, wanted, buffer.data(),
                              QX_LOG_MAX_MESSAGE, &tick, &sec, &nsec);
        if (got != size) {
            state.SkipWithError("record not found");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["depth"] = newest - wanted;
}

} // namespace

BENCHMARK(log_append_one_level)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Setup(fresh_log);
BENCHMARK(log_append_plain_ring)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(log_append_own_level)
    ->Arg(64)
    ->Threads(4)
    ->UseRealTime()
    ->Setup(fresh_log);
BENCHMARK(log_read)
    ->ArgsProduct({{16, 64, 256}, {0, 1}})
    ->ArgNames({"size", "oldest"});

} // namespace bench
