// The lifecycle against callers that break the rules: starts and stops at
// once from many threads, a stop from the PLC thread, an unload while the
// PLC runs, the longest tick.
#include "plc_test.h"

#include "platform.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using qxtest::plc_test;

constexpr int kCallers = 8;

// Runs call on kCallers threads released at the same moment; the results
// in the order of the threads.
template <class Call> std::vector<int> all_at_once(Call call)
{
    std::atomic<int> ready{0};
    std::vector<int> results(kCallers, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kCallers)
                std::this_thread::yield();
            results[i] = call();
        });
    for (std::thread &thread : threads)
        thread.join();
    return results;
}

int count_of(const std::vector<int> &results, bool (*matches)(int))
{
    int count = 0;
    for (int result : results)
        count += matches(result) ? 1 : 0;
    return count;
}

class lifecycle_misuse : public plc_test {};

// Rounds of simultaneous starts, then simultaneous stops: one start wins
// and the others return 1; one stop does the work, the others return 0,
// and when they return the run is over: no cycle follows.
TEST_F(lifecycle_misuse, one_of_many_simultaneous_starts_and_stops_acts)
{
    auto p = load("dorvik1");
    *p->api().common_ticktime__ = 1000000;
    for (int round = 0; round < 20; ++round) {
        const std::vector<int> starts =
            all_at_once([&] { return p->api().startPLC(0, nullptr); });
        ASSERT_EQ(count_of(starts, [](int r) { return r == 0; }), 1) << round;
        ASSERT_EQ(count_of(starts, [](int r) { return r == 1; }), kCallers - 1);
        ASSERT_NE(qxtest::shared(p->api().PLC_thread), nullptr);

        const std::vector<int> stops =
            all_at_once([&] { return p->api().stopPLC(); });
        ASSERT_EQ(count_of(stops, [](int r) { return r != 0; }), 1) << round;
        EXPECT_EQ(qxtest::shared(p->api().PLC_thread), nullptr);
        const uint32_t after_stop = qxtest::shared(p->api().__tick);
        plat_sleep_ms(5);
        EXPECT_EQ(qxtest::shared(p->api().__tick), after_stop) << round;
    }
}

// Starts and stops mixed on every thread: whatever the order, each call
// returns one of its documented results, and one last stop leaves nothing
// running that a new start could not replace.
TEST_F(lifecycle_misuse, mixed_starts_and_stops_leave_a_usable_library)
{
    auto p = load("dorvik1");
    *p->api().common_ticktime__ = 1000000;
    std::atomic<int> odd_results{0};
    std::atomic<int> next_caller{0};
    all_at_once([&] {
        const bool starts = next_caller.fetch_add(1) % 2 == 0;
        for (int i = 0; i < 50; ++i) {
            if (starts) {
                const int r = p->api().startPLC(0, nullptr);
                odd_results += (r == 0 || r == 1) ? 0 : 1;
            } else {
                p->api().stopPLC();
            }
        }
        return 0;
    });
    EXPECT_EQ(odd_results.load(), 0);
    p->api().stopPLC();
    EXPECT_EQ(qxtest::shared(p->api().PLC_thread), nullptr);
    EXPECT_EQ(p->api().startPLC(0, nullptr), 0);
    EXPECT_NE(p->api().stopPLC(), 0);
}

uint32_t acquired(const uint8_t *cell)
{
    return __atomic_load_n(reinterpret_cast<const uint32_t *>(cell),
                           __ATOMIC_ACQUIRE);
}

// stopPLC from inside a cycle is refused: it returns 0 and the run goes on
// until a stop from outside.
TEST_F(lifecycle_misuse, stop_on_the_plc_thread_is_refused)
{
    auto p = load_fixture("stop_probe");
    *p->api().common_ticktime__ = 1000000;
    ASSERT_TRUE(p->lib().start());
    const uint8_t *cycles = p->cell(p->index_of("CYCLES"));
    const int64_t give_up = plat_monotonic_ns() + 10000000000;
    while (acquired(cycles) < 5 && plat_monotonic_ns() < give_up)
        plat_sleep_ms(1);
    ASSERT_GE(acquired(cycles), 5u);
    EXPECT_EQ(p->get<int32_t>("STOP_RESULT"), 0);
    EXPECT_NE(qxtest::shared(p->api().PLC_thread), nullptr);
    EXPECT_EQ(qxtest::shared(p->api().PLC_shutdown), 0);
    EXPECT_NE(p->api().stopPLC(), 0);
    EXPECT_EQ(*p->api().PLC_thread, nullptr);
}

// The longest tick never fires: its first due time saturates instead of
// wrapping into the past. Only the final cycle of the stop runs.
TEST_F(lifecycle_misuse, the_longest_tick_fires_no_cycle)
{
    auto p = load("dorvik1");
    *p->api().common_ticktime__ = UINT64_MAX;
    ASSERT_TRUE(p->lib().start());
    plat_sleep_ms(50);
    EXPECT_EQ(qxtest::shared(p->api().__tick), 0u);
    p->stop();
    EXPECT_EQ(*p->api().__tick, 1u);
}

struct raw_library {
    void *handle;
    int (*start)(int, char **);
    int (*stop)();

    explicit raw_library(const std::string &path)
        : handle(plat_library_open(path.c_str()))
    {
        if (!handle)
            throw std::runtime_error(plat_library_error());
        start = reinterpret_cast<int (*)(int, char **)>(
            plat_library_symbol(handle, "startPLC"));
        stop =
            reinterpret_cast<int (*)()>(plat_library_symbol(handle, "stopPLC"));
        *static_cast<uint64_t *>(
            plat_library_symbol(handle, "common_ticktime__")) = 1000000;
    }
};

// A library closed while its PLC runs is never unmapped under the PLC
// thread: it is stopped first where the unload may wait (then a fresh load
// finds nothing running), or it stays loaded and running (then a new load
// is the same library, and its stop ends the run).
TEST_F(lifecycle_misuse, unloading_while_running_never_pulls_the_code_away)
{
    const std::string copy =
        (work_.path() / (std::string("dorvik1") + plat_library_suffix()))
            .string();
    std::filesystem::copy_file(
        qxhost::library_file(qxtest::library_dir(), "dorvik1"), copy);
    for (int round = 0; round < 3; ++round) {
        raw_library running(copy);
        ASSERT_EQ(running.start(0, nullptr), 0);
        plat_sleep_ms(5);
        plat_library_close(running.handle);

        raw_library again(copy);
        const bool stopped_by_unload = plat_unload_may_stop_threads();
        EXPECT_EQ(again.stop() != 0, !stopped_by_unload) << round;
        EXPECT_EQ(again.stop(), 0);
        plat_library_close(again.handle);
    }
}

} // namespace
