// The message log's reader and writer over rings and cursors in any state.
// An input is a list of operations: poking bytes into a ring, planting a
// record header, setting a cursor to any value, logging a message at any
// level, reading a record back with any level, index and buffer size,
// reading a count, and resetting the counts.
//
// Invariants: nothing outside the rings, the cursors and the caller's
// buffer is touched (ASan, with the buffer allocated to exactly the size
// the reader is given); a read returns 0 and leaves the buffer as it was,
// or returns a size no record can exceed, with the copied bytes, tick and
// time of a record reached from the cursor along the chain of indices;
// a write stores its message and header where the cursor said and moves
// the cursor on. On a level that has only been written through LogMessage
// since the last reset, every read gives exactly the record that was
// written, as long as the ring still holds it, and 0 otherwise.
#include "fuzz_check.h"
#include "fuzz_input.h"

#include "quabrix_internals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t kRing = QX_LOG_RING_SIZE;
constexpr uint32_t kMask = kRing - 1;
constexpr uint32_t kHeader = QX_LOG_HEADER_SIZE;
constexpr char kTooBig[] = "Logging error : message too big";
constexpr int kMaxOperations = 64;

struct header_fields {
    uint32_t index, size, tick;
    int32_t sec, nsec;
};

struct record {
    bytes message;
    uint32_t tick;
};

// What LogMessage alone has put into a level since the last reset; a level
// whose ring or cursor was poked is no longer tracked until the next reset.
struct level_model {
    bool tracked = true;
    std::vector<record> records;
};

level_model model[QX_LOG_LEVELS];

uint32_t ring_u32(uint8_t level, uint32_t at)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= uint32_t{LogBuff[level][(at + i) & kMask]} << (8 * i);
    return value;
}

void put_ring_u32(uint8_t level, uint32_t at, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i)
        LogBuff[level][(at + i) & kMask] = static_cast<uint8_t>(value >> 8 * i);
}

header_fields header_at(uint8_t level, uint32_t at)
{
    return {ring_u32(level, at), ring_u32(level, at + 4),
            ring_u32(level, at + 8),
            static_cast<int32_t>(ring_u32(level, at + 12)),
            static_cast<int32_t>(ring_u32(level, at + 16))};
}

bytes ring_bytes(uint8_t level, uint32_t at, uint32_t count)
{
    bytes out(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = LogBuff[level][(at + i) & kMask];
    return out;
}

uint32_t cursor_offset(uint8_t level)
{
    return static_cast<uint32_t>(LogCursor[level]) & kMask;
}

uint32_t cursor_count(uint8_t level)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(LogCursor[level]) >> 32);
}

// The walk back from the cursor along the index chain, by the record
// layout alone. Bounded: the reader never walks further than one ring.
bool chain_reaches(uint8_t level, uint32_t wanted, uint32_t *header_pos,
                   header_fields *found)
{
    if (cursor_offset(level) == 0 && cursor_count(level) == 0)
        return false;
    uint32_t end = cursor_offset(level);
    uint32_t expected = cursor_count(level) - 1;
    for (uint32_t step = 0; step <= kRing / kHeader; ++step) {
        const uint32_t at = (end - kHeader) & kMask;
        const header_fields h = header_at(level, at);
        if (h.index != expected || h.index < wanted)
            return false;
        if (h.index == wanted) {
            *header_pos = at;
            *found = h;
            return true;
        }
        end = (at - h.size) & kMask;
        expected = h.index - 1;
    }
    return false;
}

void untrack(uint8_t level)
{
    model[level].tracked = false;
    model[level].records.clear();
}

void poke_bytes(fuzz::input &in)
{
    const uint8_t level = in.byte() % QX_LOG_LEVELS;
    const uint32_t at = in.u16();
    const bytes poked = in.bytes(in.byte());
    for (size_t i = 0; i < poked.size(); ++i)
        LogBuff[level][(at + i) & kMask] = poked[i];
    untrack(level);
}

void set_cursor(fuzz::input &in)
{
    const uint8_t level = in.byte() % QX_LOG_LEVELS;
    const uint64_t low = in.u32();
    const uint64_t high = in.u32();
    LogCursor[level] = static_cast<int64_t>(high << 32 | low);
    untrack(level);
}

// A header just before the cursor or further back, with an index that
// continues the chain or any index, and a small or any size.
void plant_header(fuzz::input &in)
{
    const uint8_t control = in.byte();
    const uint8_t level = control % QX_LOG_LEVELS;
    const uint32_t back = (control & 0x10) ? in.u16() : 0;
    const uint32_t at = (cursor_offset(level) - kHeader - back) & kMask;
    const uint32_t index =
        (control & 0x20) ? in.u32() : cursor_count(level) - 1 - in.byte();
    const uint32_t size = (control & 0x40) ? in.u32() : in.u16() % 512;
    put_ring_u32(level, at, index);
    put_ring_u32(level, at + 4, size);
    for (uint32_t i = 8; i < kHeader; i += 4)
        put_ring_u32(level, at + i, in.u32());
    untrack(level);
}

void check_stored(uint8_t level, uint32_t offset, uint32_t count,
                  const char *message, uint32_t length)
{
    FUZZ_CHECK(cursor_offset(level) == ((offset + length + kHeader) & kMask));
    FUZZ_CHECK(cursor_count(level) == count + 1);
    FUZZ_CHECK(static_cast<uint64_t>(LogCursor[level]) << 32 >> 32 ==
               cursor_offset(level));
    const bytes stored = ring_bytes(level, offset, length);
    FUZZ_CHECK(std::equal(stored.begin(), stored.end(),
                          reinterpret_cast<const uint8_t *>(message)));
    const header_fields h = header_at(level, offset + length);
    FUZZ_CHECK(h.index == count && h.size == length && h.tick == __tick);
}

// Stores and checks one record at a level known to be valid.
void expect_record(uint8_t level, const char *message, uint32_t length,
                   uint32_t offset, uint32_t count)
{
    check_stored(level, offset, count, message, length);
    if (model[level].tracked)
        model[level].records.push_back(
            {bytes(message, message + length), __tick});
}

void log_message(fuzz::input &in)
{
    const uint8_t level = in.byte();
    __tick = in.u32();
    const uint8_t control = in.byte();
    uint32_t length = in.u16() % 2048;
    if (control & 0x01)
        length = QX_LOG_MAX_MESSAGE - 2 + in.byte() % 4;
    // A long message from a few input bytes: one byte repeated.
    bytes message(std::max<uint32_t>(length, 1));
    if (control & 0x02)
        std::fill(message.begin(), message.end(), in.byte());
    else
        in.fill(message.data(), length);
    const auto *text = reinterpret_cast<const char *>(message.data());

    const bool too_big = length > QX_LOG_MAX_MESSAGE;
    // A message too big is replaced by a notice at level 0.
    const uint8_t written = too_big ? 0 : level;
    uint32_t offset = 0, count = 0;
    if (written < QX_LOG_LEVELS) {
        offset = cursor_offset(written);
        count = cursor_count(written);
    }
    const int64_t cursors_before[QX_LOG_LEVELS] = {LogCursor[0], LogCursor[1],
                                                   LogCursor[2], LogCursor[3]};
    const int result = LogMessage(level, text, length);
    FUZZ_CHECK(result == (level < QX_LOG_LEVELS && !too_big));
    if (level >= QX_LOG_LEVELS) {
        FUZZ_CHECK(std::equal(cursors_before, cursors_before + QX_LOG_LEVELS,
                              LogCursor));
        return;
    }
    if (result)
        expect_record(level, text, length, offset, count);
    else
        expect_record(0, kTooBig, sizeof kTooBig, offset, count);
}

// Exactly the record LogMessage stored, while its bytes are all still in
// the ring; nothing once a later record has reached them.
void check_tracked(uint8_t level, uint32_t wanted, uint32_t result,
                   const uint8_t *buf, uint32_t max_size, uint32_t tick)
{
    const std::vector<record> &records = model[level].records;
    uint64_t span = 0;
    for (size_t i = wanted; i < records.size(); ++i)
        span += records[i].message.size() + kHeader;
    if (wanted >= records.size() || span > kRing) {
        FUZZ_CHECK(result == 0);
        return;
    }
    const record &r = records[wanted];
    FUZZ_CHECK(result == r.message.size());
    const uint32_t copied = std::min<uint32_t>(max_size, result);
    FUZZ_CHECK(std::equal(buf, buf + copied, r.message.begin()));
    FUZZ_CHECK(result == 0 || tick == r.tick);
}

void check_found(uint8_t level, uint32_t wanted, uint32_t result,
                 const uint8_t *buf, uint32_t max_size,
                 const header_fields &out)
{
    FUZZ_CHECK(result <= QX_LOG_MAX_MESSAGE);
    uint32_t at;
    header_fields h;
    FUZZ_CHECK(chain_reaches(level, wanted, &at, &h));
    FUZZ_CHECK(h.size == result && h.tick == out.tick && h.sec == out.sec &&
               h.nsec == out.nsec);
    const uint32_t copied = std::min(max_size, result);
    const bytes message = ring_bytes(level, at - result, copied);
    FUZZ_CHECK(std::equal(message.begin(), message.end(), buf));
}

uint32_t wanted_index(fuzz::input &in, uint8_t level, uint8_t control)
{
    if (control & 0x01)
        return in.u32();
    const uint32_t count = level < QX_LOG_LEVELS ? cursor_count(level) : 0;
    return count - 1 - in.byte() % 64;
}

void read_message(fuzz::input &in)
{
    const uint8_t control = in.byte();
    const uint8_t level = (control & 0x02) ? in.byte() : control >> 4 & 3;
    const uint32_t wanted = wanted_index(in, level, control);
    const uint32_t max_size = (control & 0x04) ? in.u32() : in.u16() % 2048;
    // Exactly what a correct reader may write into, so ASan sees a byte
    // more; filled with a pattern to see what was written.
    const size_t room = std::min<uint32_t>(max_size, QX_LOG_MAX_MESSAGE);
    auto *buf = static_cast<uint8_t *>(std::malloc(room ? room : 1));
    std::memset(buf, 0xA5, room);
    header_fields out{0, 0, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A};
    const uint32_t result =
        GetLogMessage(level, wanted, reinterpret_cast<char *>(buf), max_size,
                      &out.tick, &out.sec, &out.nsec);
    const size_t copied = std::min<size_t>(result, room);
    FUZZ_CHECK(std::all_of(buf + copied, buf + room,
                           [](uint8_t b) { return b == 0xA5; }));
    if (level >= QX_LOG_LEVELS)
        FUZZ_CHECK(result == 0);
    else if (model[level].tracked)
        check_tracked(level, wanted, result, buf, max_size, out.tick);
    if (result != 0)
        check_found(level, wanted, result, buf, max_size, out);
    std::free(buf);
}

void read_count(fuzz::input &in)
{
    const uint8_t level = in.byte();
    const uint32_t expected = level < QX_LOG_LEVELS ? cursor_count(level) : 0;
    FUZZ_CHECK(GetLogCount(level) == expected);
}

void reset_counts()
{
    ResetLogCount();
    for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level) {
        FUZZ_CHECK(LogCursor[level] == 0);
        model[level] = {};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::memset(LogBuff, 0, sizeof LogBuff);
    for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level) {
        LogCursor[level] = 0;
        model[level] = {};
    }
    fuzz::input in(data, size);
    // A few input bytes can stand for a message of 16 KiB; a bound on the
    // operations keeps every run short.
    for (int operation = 0; operation < kMaxOperations && !in.empty();
         ++operation) {
        switch (in.byte() % 7) {
        case 0:
            poke_bytes(in);
            break;
        case 1:
            set_cursor(in);
            break;
        case 2:
            plant_header(in);
            break;
        case 3:
            log_message(in);
            break;
        case 4:
            read_message(in);
            break;
        case 5:
            read_count(in);
            break;
        default:
            reset_counts();
            break;
        }
    }
    return 0;
}
