// The message log: where records land in a ring, reading them back by
// index, overwriting and reset, levels without a ring, damaged rings, and
// writers and a reader at once.
#include "plc_test.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t kRing = QX_LOG_RING_SIZE;
constexpr uint32_t kHeader = QX_LOG_HEADER_SIZE;
constexpr uint32_t kMaxMessage = QX_LOG_MAX_MESSAGE;

// What GetLogMessage's destinations hold before a call, to see what it wrote.
constexpr uint8_t kUntouchedByte = 0xAA;
constexpr uint32_t kUntouchedTick = 0xDEADBEEF;
constexpr int32_t kUntouchedTime = -7;
constexpr uint32_t kGuard = 16;

bytes pattern(uint32_t length, uint8_t seed)
{
    bytes b(length);
    for (uint32_t i = 0; i < length; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

bytes text_with_nul(const char *text)
{
    return bytes(text, text + std::strlen(text) + 1);
}

struct header_fields {
    uint32_t index, size, tick;
    int32_t sec, nsec;
};

struct read_result {
    uint32_t size;
    bytes buf; // the whole destination, guard bytes included
    uint32_t tick;
    int32_t sec, nsec;

    bytes first(uint32_t n) const
    {
        return bytes(buf.begin(), buf.begin() + n);
    }
    bool untouched_from(uint32_t n) const
    {
        return std::all_of(buf.begin() + n, buf.end(),
                           [](uint8_t b) { return b == kUntouchedByte; });
    }
    bool outputs_untouched() const
    {
        return tick == kUntouchedTick && sec == kUntouchedTime &&
               nsec == kUntouchedTime;
    }
    // "Not found": result 0 and no destination written.
    bool nothing_written() const
    {
        return size == 0 && untouched_from(0) && outputs_untouched();
    }
};

// One freshly loaded library, its rings and cursors.
class log_test : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        p_ = load("dorvik1");
        rings_ = p_->symbol<uint8_t[kRing]>("LogBuff");
        cursors_ = p_->symbol<volatile int64_t>("LogCursor");
        ASSERT_NE(rings_, nullptr);
        ASSERT_NE(cursors_, nullptr);
    }

    const qxhost::exports &api() const { return p_->api(); }

    int log(uint8_t level, const bytes &message)
    {
        return api().LogMessage(level,
                                reinterpret_cast<const char *>(message.data()),
                                static_cast<uint32_t>(message.size()));
    }

    read_result read(uint8_t level, uint32_t index, uint32_t max_size)
    {
        read_result r{0, bytes(max_size + kGuard, kUntouchedByte),
                      kUntouchedTick, kUntouchedTime, kUntouchedTime};
        r.size = api().GetLogMessage(level, index,
                                     reinterpret_cast<char *>(r.buf.data()),
                                     max_size, &r.tick, &r.sec, &r.nsec);
        return r;
    }

    uint32_t offset(uint8_t level) const
    {
        return static_cast<uint32_t>(cursors_[level]);
    }
    uint32_t count(uint8_t level) const
    {
        return static_cast<uint32_t>(static_cast<uint64_t>(cursors_[level]) >>
                                     32);
    }
    void set_cursor(uint8_t level, uint32_t offset, uint32_t count)
    {
        cursors_[level] = static_cast<int64_t>(uint64_t{count} << 32 | offset);
    }

    uint8_t &at(uint8_t level, uint32_t position)
    {
        return rings_[level][position % kRing];
    }
    bytes ring_bytes(uint8_t level, uint32_t position, uint32_t length)
    {
        bytes b(length);
        for (uint32_t i = 0; i < length; ++i)
            b[i] = at(level, position + i);
        return b;
    }
    void put(uint8_t level, uint32_t position, const bytes &b)
    {
        for (uint32_t i = 0; i < b.size(); ++i)
            at(level, position + i) = b[i];
    }

    // Headers are read and written byte by byte, little-endian.
    uint32_t get32(uint8_t level, uint32_t position)
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            value |= uint32_t{at(level, position + i)} << (8 * i);
        return value;
    }
    void put32(uint8_t level, uint32_t position, uint32_t value)
    {
        for (uint32_t i = 0; i < 4; ++i)
            at(level, position + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    header_fields header_at(uint8_t level, uint32_t position)
    {
        return {get32(level, position), get32(level, position + 4),
                get32(level, position + 8),
                static_cast<int32_t>(get32(level, position + 12)),
                static_cast<int32_t>(get32(level, position + 16))};
    }
    void put_header(uint8_t level, uint32_t position, const header_fields &h)
    {
        put32(level, position, h.index);
        put32(level, position + 4, h.size);
        put32(level, position + 8, h.tick);
        put32(level, position + 12, static_cast<uint32_t>(h.sec));
        put32(level, position + 16, static_cast<uint32_t>(h.nsec));
    }

    // Moves an empty level's cursor to `start` with one filler record.
    void log_filler_up_to(uint8_t level, uint32_t start)
    {
        ASSERT_GE(start, kHeader);
        ASSERT_EQ(log(level, pattern(start - kHeader, 0x40)), 1);
        ASSERT_EQ(offset(level), start);
    }

    std::unique_ptr<qxtest::plc> p_;
    uint8_t (*rings_)[kRing] = nullptr;
    volatile int64_t *cursors_ = nullptr;
};

int64_t milliseconds(int32_t sec, int32_t nsec)
{
    return int64_t{sec} * 1000 + nsec / 1000000;
}

TEST_F(log_test, first_record_starts_the_ring_and_reads_back_with_its_stamp)
{
    *api().__tick = 4242;
    IEC_TIME before{}, after{};
    api().PLC_GetTime(&before);
    const bytes message = pattern(10, 1);
    ASSERT_EQ(log(2, message), 1);
    api().PLC_GetTime(&after);

    EXPECT_EQ(ring_bytes(2, 0, 10), message);
    const header_fields h = header_at(2, 10);
    EXPECT_EQ(h.index, 0u);
    EXPECT_EQ(h.size, 10u);
    EXPECT_EQ(h.tick, 4242u);
    EXPECT_EQ(ring_bytes(2, 30, kRing - 30), bytes(kRing - 30, 0));
    EXPECT_EQ(offset(2), 30u);
    EXPECT_EQ(count(2), 1u);
    for (const int other : {0, 1, 3})
        EXPECT_EQ(cursors_[other], 0) << "level " << other;

    const read_result r = read(2, 0, 10);
    EXPECT_EQ(r.size, 10u);
    EXPECT_EQ(r.first(10), message);
    EXPECT_TRUE(r.untouched_from(10));
    EXPECT_EQ(r.tick, 4242u);
    EXPECT_EQ(r.sec, h.sec);
    EXPECT_EQ(r.nsec, h.nsec);
    EXPECT_EQ(r.nsec % 1000000, 0);
    EXPECT_LE(milliseconds(before.tv_sec, before.tv_nsec),
              milliseconds(r.sec, r.nsec));
    EXPECT_LE(milliseconds(r.sec, r.nsec),
              milliseconds(after.tv_sec, after.tv_nsec));
}

TEST_F(log_test, largest_message_is_stored_and_a_larger_one_leaves_a_notice)
{
    const bytes largest = pattern(kMaxMessage, 3);
    ASSERT_EQ(log(3, largest), 1);
    EXPECT_EQ(offset(3), kRing - 1);
    EXPECT_EQ(read(3, 0, kMaxMessage).first(kMaxMessage), largest);

    const bytes notice = text_with_nul("Logging error : message too big");
    ASSERT_EQ(notice.size(), 32u);
    const bytes too_big(kMaxMessage + 1, 0x55);
    const char tiny[1] = {0};
    const uint32_t too_big_lengths[] = {kMaxMessage + 1, kRing, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < std::size(too_big_lengths); ++i) {
        const uint32_t length = too_big_lengths[i];
        // Only the first length comes with that many bytes: the others must
        // not be read at all.
        const char *source =
            i == 0 ? reinterpret_cast<const char *>(too_big.data()) : tiny;
        EXPECT_EQ(api().LogMessage(3, source, length), 0) << length;
        EXPECT_EQ(count(3), 1u) << length;
        EXPECT_EQ(count(0), i + 1) << length;
        const read_result r = read(0, i, 64);
        EXPECT_EQ(r.size, notice.size()) << length;
        EXPECT_EQ(r.first(32), notice) << length;
    }
    EXPECT_EQ(offset(0), 3 * (32 + kHeader));
}

struct placement_case {
    uint32_t start;  // where the second record begins
    uint32_t length; // its message
};

// Where the message and the header meet the end of the ring.
const placement_case kPlacements[] = {
    {kRing - 5, 10},            // message wraps
    {kRing - 10, 10},           // message ends the ring, header starts it
    {kRing - 20, 10},           // header straddles the end, half and half
    {kRing - 10 - kHeader, 10}, // header ends exactly at the ring's end
    {kRing - 12 - 2, 12},       // header's index straddles the end
    {kRing - 20 - 4, 20},       // index before the end, the rest after it
    {kRing - 30 - 19, 30},      // only the last header byte wraps
};

TEST_F(log_test, records_across_the_ring_end_read_back_intact)
{
    for (const placement_case &c : kPlacements) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << " length " << c.length);
        set_cursor(1, 0, 0);
        log_filler_up_to(1, c.start);
        const bytes message = pattern(c.length, static_cast<uint8_t>(c.start));
        ASSERT_EQ(log(1, message), 1);

        EXPECT_EQ(ring_bytes(1, c.start, c.length), message);
        const header_fields h = header_at(1, c.start + c.length);
        EXPECT_EQ(h.index, 1u);
        EXPECT_EQ(h.size, c.length);
        EXPECT_EQ(offset(1), (c.start + c.length + kHeader) % kRing);
        EXPECT_EQ(count(1), 2u);

        const read_result r = read(1, 1, c.length);
        EXPECT_EQ(r.size, c.length);
        EXPECT_EQ(r.first(c.length), message);
        EXPECT_EQ(r.sec, h.sec);
        EXPECT_EQ(r.nsec, h.nsec);
        const bool filler_intact = c.start + c.length + kHeader <= kRing;
        EXPECT_EQ(read(1, 0, kRing).size != 0, filler_intact);
    }
}

TEST_F(log_test, only_the_records_that_still_fit_in_the_ring_are_found)
{
    // 1020 bytes a record: the newest 16 fill 16,320 bytes, a 17th would not
    // fit.
    constexpr uint32_t kRecords = 40, kLength = 1000, kKept = 16;
    for (uint32_t i = 0; i < kRecords; ++i)
        ASSERT_EQ(log(2, pattern(kLength, static_cast<uint8_t>(i))), 1);
    ASSERT_EQ(count(2), kRecords);
    for (uint32_t i = 0; i < kRecords; ++i) {
        const read_result r = read(2, i, kLength);
        if (i < kRecords - kKept) {
            EXPECT_TRUE(r.nothing_written()) << "record " << i;
        } else {
            EXPECT_EQ(r.size, kLength) << "record " << i;
            EXPECT_EQ(r.first(kLength), pattern(kLength, uint8_t(i))) << i;
        }
    }
}

TEST_F(log_test, a_record_is_lost_with_its_first_overwritten_byte)
{
    // Record 0 takes 120 bytes; record 1 either ends exactly where record 0
    // begins or overwrites its first message byte.
    for (const uint32_t second : {kRing - 120 - kHeader, kRing - 120 - 19}) {
        SCOPED_TRACE(testing::Message() << "second message " << second);
        set_cursor(2, 0, 0);
        const bytes first = pattern(100, 0x11);
        ASSERT_EQ(log(2, first), 1);
        ASSERT_EQ(log(2, pattern(second, 0x77)), 1);

        EXPECT_EQ(read(2, 1, second).size, second);
        const read_result r = read(2, 0, 100);
        if (second + kHeader + 120 <= kRing) {
            EXPECT_EQ(r.size, 100u);
            EXPECT_EQ(r.first(100), first);
        } else {
            EXPECT_TRUE(r.nothing_written());
        }
    }
}

TEST_F(log_test, destination_gets_at_most_max_size_bytes_and_the_full_size)
{
    const bytes message = pattern(10, 9);
    ASSERT_EQ(log(2, message), 1);
    for (const uint32_t max_size : {0u, 1u, 9u, 10u, 11u, 64u}) {
        const read_result r = read(2, 0, max_size);
        const uint32_t copied = std::min(max_size, 10u);
        EXPECT_EQ(r.size, 10u) << max_size;
        EXPECT_EQ(r.first(copied),
                  bytes(message.begin(), message.begin() + copied))
            << max_size;
        EXPECT_TRUE(r.untouched_from(copied)) << max_size;
        EXPECT_FALSE(r.outputs_untouched()) << max_size;
    }
    // A host may ask for the size alone.
    uint32_t tick = 0;
    int32_t sec = 0, nsec = 0;
    EXPECT_EQ(api().GetLogMessage(2, 0, nullptr, 0, &tick, &sec, &nsec), 10u);
}

TEST_F(log_test, missing_records_write_nothing)
{
    EXPECT_TRUE(read(2, 0, 16).nothing_written()) << "empty level";
    ASSERT_EQ(log(2, pattern(10, 2)), 1);
    ASSERT_EQ(log(2, pattern(10, 3)), 1);
    for (const uint32_t wanted : {2u, 3u, 0xFFFFFFFFu})
        EXPECT_TRUE(read(2, wanted, 16).nothing_written()) << wanted;
}

TEST_F(log_test, empty_message_is_a_header_alone_that_reads_as_zero_with_stamp)
{
    *api().__tick = 77;
    ASSERT_EQ(api().LogMessage(1, nullptr, 0), 1);
    EXPECT_EQ(offset(1), kHeader);
    EXPECT_EQ(header_at(1, 0).size, 0u);

    const read_result r = read(1, 0, 8);
    EXPECT_EQ(r.size, 0u);
    EXPECT_TRUE(r.untouched_from(0));
    EXPECT_EQ(r.tick, 77u);
    EXPECT_EQ(r.sec, header_at(1, 0).sec);
    EXPECT_EQ(r.nsec, header_at(1, 0).nsec);
}

TEST_F(log_test, reset_empties_every_level_and_numbering_starts_again)
{
    for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level) {
        ASSERT_EQ(log(level, pattern(10, level)), 1);
        ASSERT_EQ(log(level, pattern(10, level + 4)), 1);
    }
    const bytes ring_before = ring_bytes(2, 0, kRing);
    api().ResetLogCount();
    EXPECT_EQ(ring_bytes(2, 0, kRing), ring_before);
    for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level) {
        EXPECT_EQ(api().GetLogCount(level), 0u);
        EXPECT_EQ(cursors_[level], 0);
        for (const uint32_t wanted : {0u, 1u})
            EXPECT_TRUE(read(level, wanted, 16).nothing_written()) << wanted;
    }

    // Same size as the old record 0, so the old record 1 still sits
    // complete right behind the new one.
    const bytes fresh = pattern(10, 0xF0);
    ASSERT_EQ(log(2, fresh), 1);
    EXPECT_EQ(api().GetLogCount(2), 1u);
    EXPECT_EQ(offset(2), 30u);
    EXPECT_EQ(read(2, 0, 10).first(10), fresh);
    EXPECT_TRUE(read(2, 1, 16).nothing_written());
}

TEST_F(log_test, levels_without_a_ring_store_and_find_nothing)
{
    for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level)
        ASSERT_EQ(log(level, pattern(10, level)), 1);
    const bytes rings_before(&rings_[0][0], &rings_[0][0] + sizeof *rings_ * 4);
    const std::vector<int64_t> cursors_before(cursors_, cursors_ + 4);

    const bytes too_big(kMaxMessage + 1, 0x55);
    for (unsigned level = QX_LOG_LEVELS; level <= 255; ++level) {
        const auto l = static_cast<uint8_t>(level);
        EXPECT_EQ(log(l, pattern(10, 1)), 0) << level;
        EXPECT_EQ(log(l, too_big), 0) << level;
        EXPECT_EQ(api().GetLogCount(l), 0u) << level;
        EXPECT_TRUE(read(l, 0, 16).nothing_written()) << level;
    }
    EXPECT_EQ(bytes(&rings_[0][0], &rings_[0][0] + sizeof *rings_ * 4),
              rings_before);
    EXPECT_EQ(std::vector<int64_t>(cursors_, cursors_ + 4), cursors_before);
}

TEST_F(log_test, cursor_with_bits_above_the_ring_offset_still_takes_records)
{
    // Only the low 14 bits are an offset; a writer once compared the whole
    // cursor with its masked copy and spun for ever.
    cursors_[1] = static_cast<int64_t>(uint64_t{3} << 32 | 0xABC50000u | 40);
    const bytes message = pattern(10, 0x31);
    ASSERT_EQ(log(1, message), 1);
    EXPECT_EQ(offset(1), 70u);
    EXPECT_EQ(count(1), 4u);
    EXPECT_EQ(ring_bytes(1, 40, 10), message);
    const read_result r = read(1, 3, 10);
    EXPECT_EQ(r.size, 10u);
    EXPECT_EQ(r.first(10), message);
}

TEST_F(log_test, header_with_an_impossible_size_is_not_found)
{
    // On the last level, so that reading past its ring leaves LogBuff; the
    // other rings hold bytes of their own, so reading them would show.
    for (uint8_t other = 0; other < 3; ++other)
        std::memset(rings_[other], 0xEE, kRing);
    const bytes body = pattern(kMaxMessage, 0x21);
    for (const uint32_t size :
         {kMaxMessage, kMaxMessage + 1, kRing, 0x10000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        // Record 5's header at 10..29: its message would wrap the ring's end.
        put(3, 10 - kMaxMessage + kRing, body);
        put_header(3, 10, {5, size, 1, 2, 3});
        set_cursor(3, 30, 6);
        const read_result r = read(3, 5, kMaxMessage);
        if (size <= kMaxMessage) {
            EXPECT_EQ(r.size, size);
            EXPECT_EQ(r.first(kMaxMessage), body);
        } else {
            EXPECT_TRUE(r.nothing_written());
        }
    }
}

class log_chain : public log_test {
public:
    void first_record_reserved() { set_cursor(2, 30, 1); }

    void lone_record_1_after_zeros()
    {
        put(2, 0, pattern(10, 5));
        put_header(2, 10, {1, 10, 0, 0, 0});
        set_cursor(2, 30, 2);
    }

    void reserved_over_a_zero_filled_message()
    {
        ASSERT_EQ(log(2, bytes(100, 0)), 1);
        api().ResetLogCount();
        set_cursor(2, 50, 1);
    }

    void three_with_record_1_damaged()
    {
        for (uint8_t i = 0; i < 3; ++i)
            ASSERT_EQ(log(2, pattern(10, i)), 1);
        put32(2, 30 + 10, 7);
    }
};

struct chain_case {
    void (log_chain::*make)();
    const char *state;
    uint32_t wanted;
    bool found;
};

// Zero bytes read as index 0 and size 0, but record 0 always starts at
// position 0: a "record 0" anywhere else is stale bytes or a reservation not
// yet written. Taken for an empty record 0, they would fill the tick and
// time outputs, and the host could not tell them from a real empty message.
TEST_F(log_chain, only_headers_that_continue_the_index_chain_are_records)
{
    const chain_case cases[] = {
        {&log_chain::first_record_reserved,
         "stale zeros: record 0 reserved, not yet written", 0, false},
        {&log_chain::lone_record_1_after_zeros,
         "stale zeros: before record 1, at the ring's end", 0, false},
        {&log_chain::reserved_over_a_zero_filled_message,
         "stale zeros: record 0 reserved over an old zero-filled message", 0,
         false},
        {&log_chain::lone_record_1_after_zeros, "record 1 itself", 1, true},
        {&log_chain::three_with_record_1_damaged, "record 1 damaged", 2, true},
        {&log_chain::three_with_record_1_damaged, "record 1 damaged", 1, false},
        {&log_chain::three_with_record_1_damaged, "record 1 damaged", 0, false},
    };
    for (const chain_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << ", wanted " << c.wanted);
        std::memset(rings_[2], 0, kRing);
        set_cursor(2, 0, 0);
        (this->*c.make)();
        const read_result r = read(2, c.wanted, 16);
        if (c.found)
            EXPECT_EQ(r.size, 10u);
        else
            EXPECT_TRUE(r.nothing_written());
    }
}

// Writers and a reader at once on one level. Every message byte has its top
// bit set, every size is 64..255 and the threads' indices run from 256 to
// below 16384: so no 4 stale bytes in the ring, wherever they start, can pass
// for the index of a record still being written, and every record a reader
// finds must be exactly as its writer logged it.
constexpr uint8_t kTrafficLevel = 1;
constexpr uint32_t kWriters = 4;
constexpr uint32_t kPerWriter = 3000;
// Writers move in rounds of this many messages each, so that no writer is
// still copying while the others log a whole ring past it: a writer held up
// that long between reserving and copying would overwrite newer records,
// which no reader can see (the limit of a ring whose writers copy without a
// lock). 4 writers x 8 messages x at most 275 bytes stay well below 16 KiB.
constexpr uint32_t kPerRound = 8;
static_assert(kPerWriter % kPerRound == 0);

// Where the writers wait for each other at the end of a round (a mutex and a
// condition variable: std::barrier spins under the Windows build).
class round_barrier {
public:
    explicit round_barrier(uint32_t parties) : parties_(parties) {}
    void arrive_and_wait()
    {
        std::unique_lock lock(mutex_);
        const uint64_t round = round_;
        if (++arrived_ == parties_) {
            arrived_ = 0;
            ++round_;
            all_arrived_.notify_all();
            return;
        }
        all_arrived_.wait(lock, [&] { return round_ != round; });
    }

private:
    const uint32_t parties_;
    uint32_t arrived_ = 0;
    uint64_t round_ = 0;
    std::mutex mutex_;
    std::condition_variable all_arrived_;
};
constexpr uint32_t kWarmUp = 256; // logged by "writer" kWriters, alone
constexpr uint32_t kTotal = kWarmUp + kWriters * kPerWriter;
static_assert(kTotal <= 64 * 256, "see above: indices must stay below 16384");
constexpr uint32_t kLongestTraffic = 255;

struct traffic_id {
    uint32_t writer, seq;
};

bytes traffic_message(traffic_id id)
{
    bytes m(64 + (id.seq * 37 + id.writer * 59) % 192);
    m[0] = static_cast<uint8_t>(0x80 | id.writer);
    m[1] = static_cast<uint8_t>(0x80 | (id.seq & 0x7F));
    m[2] = static_cast<uint8_t>(0x80 | (id.seq >> 7 & 0x7F));
    for (uint32_t i = 3; i < m.size(); ++i)
        m[i] = static_cast<uint8_t>(
            0x80 | ((id.writer * 31 + id.seq * 7 + i * 13) & 0x7F));
    return m;
}

// The writer and sequence number of a message exactly as logged, or false.
bool decode(const read_result &r, traffic_id *id)
{
    if (r.size < 3 || r.size > kLongestTraffic || !r.untouched_from(r.size))
        return false;
    *id = {r.buf[0] & 0x7Fu, (r.buf[1] & 0x7Fu) | (r.buf[2] & 0x7Fu) << 7};
    return traffic_message(*id) == r.first(r.size);
}

// What reads of the traffic level returned, by index.
struct observations {
    std::vector<int64_t> id_at = std::vector<int64_t>(kTotal, -1);
    uint32_t damaged = 0;      // found, but not as any writer logged it
    uint32_t changed = 0;      // one index, two different messages
    uint32_t dirty_misses = 0; // not found, yet a destination written
    uint32_t out_of_order = 0; // a writer's messages out of index order

    void note(uint32_t index, const read_result &r)
    {
        traffic_id id{};
        if (r.size == 0)
            dirty_misses += r.nothing_written() ? 0 : 1;
        else if (index >= kTotal || !decode(r, &id))
            ++damaged;
        else
            remember(index, int64_t{id.writer} << 16 | id.seq);
    }
    void remember(uint32_t index, int64_t id)
    {
        changed += id_at[index] >= 0 && id_at[index] != id ? 1 : 0;
        id_at[index] = id;
    }
    // Each writer's sequence numbers must rise with the index.
    void check_order()
    {
        std::vector<int64_t> last_seq(kWriters + 1, -1);
        for (const int64_t id : id_at) {
            if (id < 0)
                continue;
            int64_t &last = last_seq[static_cast<size_t>(id >> 16)];
            out_of_order += (id & 0xFFFF) > last ? 0 : 1;
            last = id & 0xFFFF;
        }
    }
};

class log_traffic : public log_test {
protected:
    void write_all(uint32_t writer, uint32_t messages)
    {
        write_round(writer, 0, messages);
    }
    void write_round(uint32_t writer, uint32_t first, uint32_t count)
    {
        for (uint32_t seq = first; seq < first + count; ++seq)
            failed_logs_ +=
                log(kTrafficLevel, traffic_message({writer, seq})) ? 0 : 1;
    }

    // The newest records, which writers may still be filling in, and the
    // oldest, which writers are about to overwrite (a ring holds about 90
    // traffic records).
    void read_both_ends(observations &seen)
    {
        const uint32_t count = api().GetLogCount(kTrafficLevel);
        for (uint32_t back = 1; back <= 110 && back <= count; ++back) {
            if (back > 8 && back < 70)
                continue;
            seen.note(count - back,
                      read(kTrafficLevel, count - back, kLongestTraffic));
        }
    }

    // Walks back from the newest record to the first one not found;
    // returns the bytes the found records take in the ring.
    uint32_t read_all_kept(observations &seen)
    {
        uint32_t span = 0;
        for (uint32_t index = kTotal; index > 0; --index) {
            const read_result r =
                read(kTrafficLevel, index - 1, kLongestTraffic);
            if (r.size == 0)
                break;
            seen.note(index - 1, r);
            span += r.size + kHeader;
        }
        return span;
    }

    std::atomic<uint32_t> failed_logs_{0};
};

TEST_F(log_traffic, concurrent_writers_never_show_a_reader_a_damaged_record)
{
    write_all(kWriters, kWarmUp);
    observations seen;
    std::atomic<bool> go{false}, writers_done{false};
    round_barrier rounds(kWriters);
    std::thread reader([&] {
        while (!writers_done.load())
            read_both_ends(seen);
    });
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            while (!go.load())
                std::this_thread::yield();
            for (uint32_t first = 0; first < kPerWriter; first += kPerRound) {
                write_round(w, first, kPerRound);
                rounds.arrive_and_wait();
            }
        });
    go = true;
    for (std::thread &writer : writers)
        writer.join();
    writers_done = true;
    reader.join();

    EXPECT_EQ(failed_logs_.load(), 0u);
    EXPECT_EQ(api().GetLogCount(kTrafficLevel), kTotal);
    const uint32_t kept = read_all_kept(seen);
    EXPECT_LE(kept, kRing);
    // The next older record, of at most the longest size, did not fit.
    EXPECT_GT(kept + kLongestTraffic + kHeader, kRing);
    seen.check_order();
    EXPECT_EQ(seen.damaged, 0u);
    EXPECT_EQ(seen.changed, 0u);
    EXPECT_EQ(seen.dirty_misses, 0u);
    EXPECT_EQ(seen.out_of_order, 0u);
}

} // namespace
