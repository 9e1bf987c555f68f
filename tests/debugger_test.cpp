// Debug sessions through the loaded library: the packed sample, its
// hand-over, forcing, write-through of forced outputs, suspend and resume,
// and the stop sequence.
#include "debug_host.h"
#include "plc_test.h"

#include "cells.h"
#include "mixed_cells_index.h"

#include <climits>
#include <thread>

namespace {

using qxtest::debug_host;
using qxtest::iec_string;
using qxtest::packed_bytes;
using qxtest::plc_test;

// Each test gets a freshly loaded mixed_cells, started for manual cycles, so the first cycle has
// tick 1. The host is built on *p and declared after it, so it is destroyed first.
class debugger : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        p = load_fixture("mixed_cells");
        p->start_manual();
        host = std::make_unique<debug_host>(*p);
    }
    template <class T> T &target(const char *name) const
    {
        return *p->symbol<T>(name);
    }
    // The cast checks nothing: Tag has to match the type of the entry at index.
    template <class Tag> qx::pointer_cell<Tag> &pointer_cell(uint32_t index)
    {
        return *static_cast<qx::pointer_cell<Tag> *>(p->entry(index).cell);
    }
    int16_t count() const { return p->get<int16_t>("COUNT"); }

    std::unique_ptr<qxtest::plc> p;
    std::unique_ptr<debug_host> host;
};

// The watch list is deliberately out of order, while the expected bytes follow the table. UNTYPED
// adds no bytes, and TEXT_OUT is in the sample without being in the list because forcing a
// variable also watches it.
TEST_F(debugger, sample_holds_watched_values_in_index_order_back_to_back)
{
    const IEC_STRING name = iec_string("abc");
    p->put("NAME", name);
    const IEC_STRING ok = iec_string("ok");
    host->force(TEXT_OUT, &ok);
    host->watch({STAMP, FLAG, NAME, LAMP_OUT, WORD_REF, UNTYPED, PERIOD, RATIO,
                 COUNT, TOTAL, MARK, LEVEL});
    p->cycle();

    packed_bytes expected;
    expected.add(uint8_t{0})
        .add(uint16_t{0x1234})
        .add(int16_t{1})
        .add(IEC_TIME{1, 500000000})
        .add_text("abc")
        .add(0.25)
        .add(uint16_t{7})
        .add(uint8_t{0})
        .add_text("ok")
        .add(int32_t{1001})
        .add(uint8_t{0})
        .add(int64_t{-2});
    const qxtest::sample s = host->take_and_free();
    EXPECT_EQ(s.tick, 1u);
    EXPECT_EQ(s.bytes, expected.bytes);
}

TEST_F(debugger,
       a_string_whose_length_byte_exceeds_its_cell_is_sampled_as_the_cell)
{
    IEC_STRING name = iec_string("x");
    // A length of 200 reaches past the 127-byte cell, so a sampler that believed it would copy
    // bytes of whatever lies behind NAME.
    name.len = 200;
    p->put("NAME", name);
    host->watch({NAME});
    p->cycle();
    const qxtest::sample s = host->take_and_free();
    ASSERT_EQ(s.bytes.size(), 127u);
    EXPECT_EQ(0, std::memcmp(s.bytes.data(), &name, 127));
}

TEST_F(debugger, publishes_only_with_debugging_on_and_the_last_sample_freed)
{
    p->cycle();
    EXPECT_FALSE(host->sample_ready()) << "debugging starts off";

    // Tick 1 has passed with debugging off, so the first sample carries tick 2.
    p->api().resumeDebug();
    p->cycle();
    qxtest::sample s = host->take();
    EXPECT_EQ(s.tick, 2u);
    EXPECT_TRUE(s.bytes.empty()) << "nothing watched: an empty sample";

    // Ticks 3 and 4 run while the sample of tick 2 is held. Their values are not queued, so after
    // the release the next sample is that of tick 5.
    p->cycles(2);
    EXPECT_FALSE(host->sample_ready()) << "the host still holds the sample";
    host->free();
    // The second free finds nothing held and must not disturb the next hand-over.
    host->free();
    p->cycle();
    EXPECT_EQ(host->take_and_free().tick, 5u);
}

TEST_F(debugger, suspend_holds_back_samples_until_resume)
{
    host->watch({FLAG});
    // With argument 0 the host takes the section and debugging stays on. The cycles of ticks 1 and
    // 2 still run to their end, they just publish nothing.
    EXPECT_EQ(p->api().suspendDebug(0), 0);
    p->cycles(2);
    EXPECT_FALSE(host->sample_ready()) << "the host holds the section";
    p->api().resumeDebug();
    p->cycle();
    EXPECT_EQ(host->take_and_free().tick, 3u);

    // With argument 1 debugging itself is switched off, which shows in __DEBUG. Tick 4 is lost
    // this way and tick 5 is the next one published.
    EXPECT_EQ(p->api().suspendDebug(1), 0);
    EXPECT_EQ(*p->api().__DEBUG, 0);
    p->cycle();
    EXPECT_FALSE(host->sample_ready()) << "debugging switched off";
    p->api().resumeDebug();
    p->cycle();
    EXPECT_EQ(host->take_and_free().tick, 5u);
}

TEST_F(debugger, a_forced_direct_cell_keeps_its_value_against_program_writes)
{
    const int16_t forced = 100;
    host->force(COUNT, &forced);
    EXPECT_EQ(count(), 100) << "written at once";
    p->cycles(3);
    EXPECT_EQ(count(), 100);
    packed_bytes expected;
    expected.add(forced);
    // Taking the sample of the first cycle also frees it, so that the cycle after the new watch
    // can publish.
    EXPECT_EQ(host->take_and_free().bytes, expected.bytes);

    host->watch({COUNT});
    p->cycle();
    EXPECT_EQ(count(), 100) << "watching again does not end forcing";

    host->reset();
    // The sample published before the reset is still waiting. It has to go first, or the next
    // cycle could not publish the empty one expected below.
    host->take_and_free();
    p->cycle();
    // Releasing leaves 100 in the cell, and the program counts on from there: 100 + 1 = 101.
    EXPECT_EQ(count(), 101) << "released: the program writes again";
    EXPECT_TRUE(host->take_and_free().bytes.empty());
}

// A forced output is written over whatever the program wrote, after every
// cycle, whichever way the cycle's pass goes; a forced pointer-kind value
// is only reported, never written to its target.
TEST_F(debugger, forced_outputs_are_written_through_on_every_path)
{
    // The four states a cycle can find: free to publish, the last sample not yet freed, the
    // section taken by the host, and debugging switched off.
    enum class path { publishes, host_holds_sample, host_holds_section, off };
    for (path way : {path::publishes, path::host_holds_sample,
                     path::host_holds_section, path::off}) {
        SCOPED_TRACE(static_cast<int>(way));
        const uint8_t on = 1;
        const uint16_t word = 99;
        host->force(LAMP_OUT, &on);
        host->force(WORD_REF, &word);
        EXPECT_EQ(target<uint8_t>("lamp_target"), 1) << "written at once";
        // A sample must exist before the host can hold it, so this path runs one cycle more and
        // takes its sample without freeing it.
        if (way == path::host_holds_sample) {
            p->cycle();
            host->take();
        }
        if (way == path::host_holds_section)
            p->api().suspendDebug(0);
        if (way == path::off)
            p->api().suspendDebug(1);

        p->cycle();
        // The program writes 0 to the lamp, as the release below shows, so a 1 here was written
        // after it. word_target keeps its own 7, and the 99 lives only in the cell's forced_value.
        EXPECT_EQ(target<uint8_t>("lamp_target"), 1);
        EXPECT_EQ(target<uint16_t>("word_target"), 7);
        EXPECT_EQ(pointer_cell<iec::WORD>(WORD_REF).forced_value, 99);
        if (way == path::publishes) {
            packed_bytes expected;
            expected.add(word).add(on);
            EXPECT_EQ(host->take().bytes, expected.bytes);
        }

        // The reset runs with the section held by the host. On the host_holds_section path it is
        // held already, so it is not requested a second time.
        if (way != path::host_holds_section)
            p->api().suspendDebug(0);
        p->api().ResetDebugVariables();
        p->api().resumeDebug();
        // Two of the paths still hold a sample here; for the others this does nothing. Without it
        // the next cycle would not publish, and the last take of this round needs that sample.
        host->free();
        p->cycle();
        EXPECT_EQ(target<uint8_t>("lamp_target"), 0) << "released";
        host->take_and_free();
    }
}

// The instance's bytes, flags and values of every cell.
std::vector<uint8_t> instance_bytes(const qxtest::plc &p)
{
    // Entry 0 and STAMP are taken as the lowest and highest cell in memory. A cell placed behind
    // STAMP would escape the comparison.
    const auto *first = static_cast<const uint8_t *>(p.entry(0).cell);
    const auto *last = static_cast<const uint8_t *>(p.entry(STAMP).cell);
    return {first, last + sizeof(qx::cell<iec::LINT>)};
}

TEST_F(debugger,
       registering_outside_the_table_or_an_untyped_entry_changes_nothing)
{
    // All eight bytes are 0xFF, so a stray copy into a cell stands out.
    const int64_t value = -1;
    const std::vector<uint8_t> before = instance_bytes(*p);
    for (int index : {-1, static_cast<int>(ENTRIES), INT_MIN, INT_MAX,
                      static_cast<int>(UNTYPED)}) {
        for (const void *force : {static_cast<const void *>(nullptr),
                                  static_cast<const void *>(&value)}) {
            // As uint32_t, -1 becomes 4294967295 and INT_MIN 2147483648, so negative indexes
            // arrive as huge ones. Each index is tried with and without a value to force.
            host->force(static_cast<uint32_t>(index), force);
            EXPECT_EQ(instance_bytes(*p), before) << index;
        }
    }
}

TEST_F(debugger, reset_ends_watching_and_forcing_of_every_kind)
{
    const uint8_t on = 1;
    const IEC_STRING text = iec_string("forced");
    host->force(FLAG, &on);
    host->force(LAMP_OUT, &on);
    host->force(TEXT_OUT, &text);
    host->watch({LEVEL, STAMP});
    host->reset();
    // Goes over the whole table, not just the variables set above, so a bit left on any typed
    // entry is found.
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        if (i == UNTYPED)
            continue;
        void *real = nullptr;
        uint8_t flags = 0;
        p->api().UnpackVar(&p->entry(i), &real, &flags);
        EXPECT_EQ(flags & (VAR_WATCHED | VAR_FORCED), 0) << i;
    }
    EXPECT_EQ(p->flags(COUNT), VAR_RETAINED) << "other bits stay";
    EXPECT_EQ(pointer_cell<iec::DINT>(TOTAL).flags, VAR_RETAINED);
    // Forcing wrote the 1 at once and no cycle has run since. Reset clears the flag bits but does
    // not bring back the earlier value.
    EXPECT_EQ(p->get<uint8_t>("FLAG"), 1) << "values are not touched";
}

TEST_F(debugger, stop_wakes_a_waiting_host_with_an_empty_sample_then_fails_fast)
{
    host->watch({FLAG, STAMP});
    p->cycles(3);
    // Still held: the final cycle publishes nothing, so only the stop
    // wakes the waiter.
    host->take();

    struct result {
        // The starting values differ from the expected ones, so rc and size show that the call
        // really wrote them.
        int rc = -1;
        uint32_t tick = 0, size = 99;
    } woken;
    std::atomic<bool> calling{false};
    std::thread waiter([&] {
        void *buffer = nullptr;
        calling = true;
        woken.rc = p->api().GetDebugData(&woken.tick, &woken.size, &buffer);
    });
    while (!calling)
        std::this_thread::yield();
    // The flag only tells that the thread is about to call. The pause gives it time to block
    // inside GetDebugData, because a call made after the stop would return 1 instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p->stop();
    waiter.join();
    EXPECT_EQ(woken.rc, 0);
    EXPECT_EQ(woken.size, 0u);
    // Three cycles ran before, and the stop runs one more.
    EXPECT_EQ(woken.tick, 4u) << "the tick of the final cycle";

    uint32_t tick = 0, size = 77;
    void *buffer = nullptr;
    // Once stopped, the call returns without waiting and leaves size and buffer as the caller set
    // them.
    EXPECT_EQ(p->api().GetDebugData(&tick, &size, &buffer), 1);
    EXPECT_EQ(tick, 4u) << "the tick is still written";
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(buffer, nullptr);
}

// The stop's clean-up can come after a cycle published a sample and before
// the host read its size (woken, or about to be): that sample is still
// handed over whole, and only a wake-up with nothing new is the empty one.
TEST_F(plc_test, a_sample_published_before_the_stop_cleanup_stays_whole)
{
    auto p = load("dorvik1");
    p->start_manual();
    debug_host host(*p);
    host.watch({p->index_of("IN_A"), p->index_of("AND_OUT1")});
    using hook = void (*)();
    // Calling the clean-up by itself puts it exactly between a cycle and the host's read, an order
    // that a real stop reaches only by timing.
    const auto cleanup_debug =
        reinterpret_cast<hook>(p->lib().symbol("__cleanup_debug"));
    ASSERT_NE(cleanup_debug, nullptr);

    p->cycle();
    cleanup_debug();
    uint32_t tick = 0, size = 99;
    void *buffer = nullptr;
    ASSERT_EQ(p->api().GetDebugData(&tick, &size, &buffer), 0);
    EXPECT_EQ(size, 2u) << "the published sample, not the stop's empty one";
    EXPECT_EQ(tick, 1u);
    host.free();

    // The first sample has been read and freed and no cycle has run since, so this clean-up has
    // only its wake-up to deliver.
    cleanup_debug();
    ASSERT_EQ(p->api().GetDebugData(&tick, &size, &buffer), 0);
    EXPECT_EQ(size, 0u) << "nothing new: the stop's wake-up";
    host.free();
    p->stop();
}

// A host loop as a debugger host runs it, against real ticks: every sample
// has the watched size and a later tick than the one before, and stopping
// ends the loop.
TEST_F(plc_test, a_host_loop_receives_samples_at_real_ticks_until_stop)
{
    // The tick time, 1000000 ns or 1 ms, is set before start, so real ticks drive the cycles and
    // not calls to cycle().
    auto p = load_fixture("mixed_cells");
    *p->api().common_ticktime__ = 1000000;
    debug_host host(*p);
    host.watch({FLAG, STAMP});
    ASSERT_TRUE(p->lib().start());

    std::atomic<int> received{0};
    std::vector<qxtest::sample> samples;
    std::thread reader([&] {
        qxtest::sample s;
        uint32_t size = 0;
        void *buffer = nullptr;
        while (p->api().GetDebugData(&s.tick, &size, &buffer) == 0) {
            // The bytes are copied before FreeDebugData, since from then on the PLC thread may
            // publish into the buffer again.
            s.bytes.assign(static_cast<uint8_t *>(buffer),
                           static_cast<uint8_t *>(buffer) + size);
            p->api().FreeDebugData();
            samples.push_back(s);
            ++received;
        }
    });
    // The wait ends after 10000 rounds of at least 1 ms, so missing samples cannot hold it
    // forever. Only the atomic counter is read while the reader runs; the vector is left alone
    // until the join.
    for (int waited = 0; received < 20 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    p->stop();
    reader.join();

    // The stop may add an empty wake-up with the final cycle's tick.
    if (samples.back().bytes.empty()) {
        // Equal ticks are allowed here: the final cycle may have published a sample of its own
        // before the wake-up with the same tick.
        EXPECT_GE(samples.back().tick, samples[samples.size() - 2].tick);
        samples.pop_back();
    }
    ASSERT_GE(samples.size(), 20u);
    for (size_t i = 0; i < samples.size(); ++i) {
        // One byte for FLAG and eight for STAMP.
        EXPECT_EQ(samples[i].bytes.size(), 9u) << i;
        if (i > 0) {
            // Ticks may skip, as cycles that find a sample still held publish nothing, but they
            // never repeat or go back.
            EXPECT_GT(samples[i].tick, samples[i - 1].tick) << i;
        }
    }
}

TEST_F(plc_test, debug_calls_before_start_return_at_once)
{
    auto p = load("dorvik1");
    uint32_t tick = 5, size = 77;
    void *buffer = nullptr;
    // Before the start there is nothing to wait for, so the call fails at once: tick is
    // overwritten with 0, while size keeps its 77.
    EXPECT_EQ(p->api().GetDebugData(&tick, &size, &buffer), 1);
    EXPECT_EQ(tick, 0u);
    EXPECT_EQ(size, 77u);
    p->api().FreeDebugData();
    // Switching off and on again before the start leaves debugging on, and the start must keep it
    // so.
    EXPECT_EQ(p->api().suspendDebug(1), 0);
    p->api().resumeDebug();
    p->start_manual();
    p->cycle();
    uint32_t got_tick = 0;
    EXPECT_EQ(p->api().GetDebugData(&got_tick, &size, &buffer), 0)
        << "resumed before start: the first cycle publishes";
    EXPECT_EQ(got_tick, 1u);
}

} // namespace
