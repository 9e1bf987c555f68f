// The cycle trace through the loaded library: records in order with the
// values the sample would show, drops when the host does not drain, a new
// configuration while running, stopping while a reader drains, and the
// arguments it refuses.
#include "debug_host.h"
#include "plc_test.h"

#include "cells.h"
#include "mixed_cells_index.h"

#include <atomic>
#include <climits>
#include <thread>

namespace {

using qxtest::debug_host;
using qxtest::iec_string;
using qxtest::plc_test;

using record = std::vector<uint8_t>;

uint32_t tick_of(const record &r)
{
    uint32_t tick = 0;
    std::memcpy(&tick, r.data(), sizeof tick);
    return tick;
}

template <class T> T value_at(const record &r, size_t offset)
{
    T value;
    std::memcpy(&value, r.data() + offset, sizeof value);
    return value;
}

// What a host reading the trace got so far.
struct drained {
    std::vector<record> records;
    uint32_t dropped = 0;
    int last_result = 0;
};

// One qx_trace_read into a buffer of room records; appends what it got.
int read_once(const qxhost::exports &api, drained &into, uint32_t room = 64)
{
    const uint32_t size = api.qx_trace_record_size();
    std::vector<uint8_t> buffer(size_t{size} * room + 3);
    uint32_t records = 0, dropped = 0;
    into.last_result =
        api.qx_trace_read(buffer.data(), static_cast<uint32_t>(buffer.size()),
                          &records, &dropped);
    for (uint32_t i = 0; i < records; ++i)
        into.records.emplace_back(buffer.begin() + i * size,
                                  buffer.begin() + (i + 1) * size);
    into.dropped += dropped;
    return into.last_result;
}

// Reads until a read leaves room in its buffer.
drained read_all(const qxhost::exports &api)
{
    drained got;
    size_t before = 0;
    do {
        before = got.records.size();
        read_once(api, got);
    } while (got.records.size() - before == 64);
    return got;
}

void expect_consecutive(const std::vector<record> &records, uint32_t first)
{
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(tick_of(records[i]), first + i) << "record " << i;
}

class cycle_trace : public plc_test {
protected:
    void SetUp() override
    {
        p = load_fixture("mixed_cells");
        p->start_manual();
    }
    const qxhost::exports &api() const { return p->api(); }
    int configure(uint32_t depth, std::vector<int32_t> indexes)
    {
        return api().qx_trace_configure(depth, indexes.data(),
                                        static_cast<uint32_t>(indexes.size()));
    }

    std::unique_ptr<qxtest::plc> p;
};

TEST_F(cycle_trace, records_every_cycle_in_order_with_the_sampled_values)
{
    debug_host host(*p);
    const uint16_t word = 99;
    host.force(WORD_REF, &word);
    p->put("NAME", iec_string("abc"));
    ASSERT_EQ(configure(16, {COUNT, NAME, WORD_REF, STAMP, FLAG, COUNT}), 0);
    // tick, INT, STRING, WORD, LINT, BOOL, INT: 146 bytes, padded to 148.
    EXPECT_EQ(api().qx_trace_record_size(), 148u);

    p->cycles(5);
    drained got = read_all(api());
    ASSERT_EQ(got.records.size(), 5u);
    EXPECT_EQ(got.dropped, 0u);
    expect_consecutive(got.records, 1);
    for (size_t i = 0; i < got.records.size(); ++i) {
        const record &r = got.records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(value_at<int16_t>(r, 4), static_cast<int16_t>(i + 1));
        const IEC_STRING name = value_at<IEC_STRING>(r, 6);
        EXPECT_EQ(0, std::memcmp(&name, &p->cell(NAME)[0], 127)) << "whole";
        EXPECT_EQ(value_at<uint16_t>(r, 133), 99) << "the forced value";
        EXPECT_EQ(value_at<int64_t>(r, 135), -2);
        EXPECT_EQ(value_at<uint8_t>(r, 143), 0);
        EXPECT_EQ(value_at<int16_t>(r, 144), static_cast<int16_t>(i + 1));
        EXPECT_EQ(value_at<uint16_t>(r, 146), 0) << "padding";
    }

    got = read_all(api());
    EXPECT_TRUE(got.records.empty());
    EXPECT_EQ(got.last_result, 0) << "still recording";

    // Across the stop: its final cycle is recorded, and the trace goes on
    // after a new start.
    p->stop();
    p->start_manual();
    p->cycle();
    got = read_all(api());
    ASSERT_EQ(got.records.size(), 2u);
    EXPECT_EQ(tick_of(got.records[0]), 6u);
    EXPECT_EQ(tick_of(got.records[1]), 7u);
}

// The cycle's time stamp traced in place of a variable: each record holds
// __CURRENT_TIME as the cycle saw it, in the order configured.
TEST_F(cycle_trace, records_the_cycle_time_stamp_where_asked)
{
    ASSERT_EQ(configure(16, {COUNT, QX_TRACE_CYCLE_TIME}), 0);
    EXPECT_EQ(api().qx_trace_record_size(), 4u + 2u + 8u + 2u);
    const int32_t stamps_ms[] = {20, 41, 60, 59};
    for (const int32_t ms : stamps_ms) {
        p->now = {7, (ms - 20) * 1000000}; // cycle() adds 20 ms
        p->cycle();
    }
    const drained got = read_all(api());
    ASSERT_EQ(got.records.size(), 4u);
    for (size_t i = 0; i < got.records.size(); ++i) {
        const IEC_TIME stamp = value_at<IEC_TIME>(got.records[i], 6);
        EXPECT_EQ(stamp.tv_sec, 7) << i;
        EXPECT_EQ(stamp.tv_nsec, stamps_ms[i] * 1000000) << i;
        EXPECT_EQ(value_at<int16_t>(got.records[i], 4),
                  static_cast<int16_t>(i + 1));
    }
}

// A host that does not drain loses the oldest records, counted; what it
// reads then is the newest depth records, and a small buffer takes them
// over several reads.
TEST_F(cycle_trace, a_full_ring_drops_the_oldest_and_counts_them)
{
    ASSERT_EQ(configure(4, {COUNT}), 0);
    p->cycles(10);
    drained got;
    EXPECT_EQ(read_once(api(), got, 3), 0);
    EXPECT_EQ(got.dropped, 6u);
    EXPECT_EQ(read_once(api(), got, 3), 0);
    EXPECT_EQ(got.dropped, 6u) << "counted once";
    ASSERT_EQ(got.records.size(), 4u);
    expect_consecutive(got.records, 7);

    p->cycles(4);
    got = read_all(api());
    EXPECT_EQ(got.dropped, 0u) << "exactly full";
    expect_consecutive(got.records, 11);

    uint32_t records = 9, dropped = 9;
    uint8_t small[3];
    p->cycle();
    EXPECT_EQ(api().qx_trace_read(small, sizeof small, &records, &dropped), 0);
    EXPECT_EQ(records, 0u) << "no room for a record: it waits";
    EXPECT_EQ(read_all(api()).records.size(), 1u);
}

TEST_F(cycle_trace, refuses_bad_arguments_and_keeps_the_trace_it_has)
{
    uint32_t records = 9, dropped = 9;
    uint8_t buffer[64];
    EXPECT_EQ(api().qx_trace_read(buffer, sizeof buffer, &records, &dropped), 1)
        << "never configured";
    EXPECT_EQ(records, 0u);
    EXPECT_EQ(api().qx_trace_record_size(), 0u);

    ASSERT_EQ(configure(8, {FLAG}), 0);
    // A STRING takes 127 bytes: 4 + 1016 * 127 fills the area's record.
    const uint32_t strings_record = (4 + 1016 * 127 + 3) / 4 * 4;
    const std::vector<int32_t> strings(1016, NAME);
    const uint32_t too_deep = QX_TRACE_AREA_SIZE / strings_record;
    struct refused {
        const char *why;
        uint32_t depth;
        std::vector<int32_t> indexes;
    } const cases[] = {
        {"index past the table", 8, {COUNT, ENTRIES}},
        {"negative index", 8, {-1}},
        {"largest index", 8, {INT_MAX}},
        {"no-type entry", 8, {UNTYPED}},
        {"zero depth", 0, {COUNT}},
        {"too deep for the area", too_deep, strings},
        {"too many variables", 8,
         std::vector<int32_t>(QX_TRACE_MAX_VARIABLES + 1, FLAG)},
    };
    for (const refused &c : cases) {
        EXPECT_EQ(configure(c.depth, c.indexes), 1) << c.why;
        EXPECT_EQ(api().qx_trace_record_size(), 8u) << c.why;
    }
    EXPECT_EQ(api().qx_trace_configure(8, nullptr, 2), 1) << "no indexes";
    EXPECT_EQ(configure(too_deep - 1, strings), 0) << "just fits";
    EXPECT_EQ(api().qx_trace_configure(8, nullptr, 0), 0) << "ticks alone";
    EXPECT_EQ(api().qx_trace_record_size(), 4u);
    ASSERT_EQ(configure(8, {FLAG}), 0);

    p->cycles(2);
    EXPECT_EQ(api().qx_trace_read(buffer, sizeof buffer, nullptr, &dropped), 1);
    EXPECT_EQ(read_all(api()).records.size(), 2u) << "nothing was lost";
}

// Real ticks at 1 ms: the host reconfigures while the PLC thread appends;
// every record of either configuration has its layout, their ticks run on
// without a gap, and a stop stays a stop.
TEST_F(plc_test, the_trace_changes_and_stops_while_the_plc_runs)
{
    auto p = load_fixture("mixed_cells");
    const qxhost::exports &api = p->api();
    *api.common_ticktime__ = 1000000;
    const int32_t count_only[] = {COUNT};
    ASSERT_EQ(api.qx_trace_configure(4096, count_only, 1), 0);
    ASSERT_TRUE(p->lib().start());

    drained first;
    while (first.records.size() < 20) {
        read_once(api, first);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int32_t wider[] = {STAMP, COUNT, NAME};
    ASSERT_EQ(api.qx_trace_configure(8192, wider, 3), 0);
    EXPECT_EQ(api.qx_trace_record_size(), 144u);
    drained second;
    while (second.records.size() < 20) {
        read_once(api, second);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    expect_consecutive(first.records, tick_of(first.records[0]));
    expect_consecutive(second.records, tick_of(second.records[0]));
    EXPECT_EQ(first.dropped + second.dropped, 0u);
    for (const record &r : second.records) {
        ASSERT_EQ(r.size(), 144u);
        EXPECT_EQ(value_at<int64_t>(r, 4), -2);
        // COUNT counts the cycles, one behind the tick from the first on.
        EXPECT_EQ(value_at<int16_t>(r, 12), static_cast<int16_t>(tick_of(r)));
    }

    // A reader drains until the trace ends; the stop comes meanwhile.
    drained last;
    std::thread reader([&] {
        while (read_once(api, last) == 0)
            std::this_thread::yield();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    api.qx_trace_stop();
    reader.join();
    EXPECT_EQ(last.last_result, 1);
    ASSERT_FALSE(last.records.empty());
    EXPECT_EQ(tick_of(last.records[0]), tick_of(second.records.back()) + 1);
    expect_consecutive(last.records, tick_of(last.records[0]));
    EXPECT_EQ(last.dropped, 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    drained after;
    EXPECT_EQ(read_once(api, after), 1) << "nothing recorded after the stop";
    EXPECT_TRUE(after.records.empty());
    p->stop();
}

} // namespace
