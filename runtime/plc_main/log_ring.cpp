// The message log: one ring of variable-length records per level. Writers
// reserve space with one atomic add on the level's cursor and then copy
// without a lock; readers walk back from the cursor along the chain of
// record indices and take no lock at all.
//
// A record is its message followed by a 20-byte header. Ring bytes are only
// ever reached through atomics, since readers may meet bytes that a writer
// is filling in: aligned words where a copy allows them, smaller units at
// its ends. Stores release and loads acquire (plain moves on x86), so a
// reader that sees a writer's bytes also sees everything that writer did
// before them, its reservation included. The header's index is written last
// and read first, so an index that continues the chain means a complete
// record. A writer held up between its reservation and its copy while
// others log a whole ring past it overwrites newer records unseen: the
// limit of copying without a lock (docs/log.md).
#include "runtime.h"

#include <cstring>
#include <type_traits>

alignas(64) uint8_t LogBuff[QX_LOG_LEVELS][QX_LOG_RING_SIZE];
// Aligned so that 32-bit x86 reads each cursor in one access.
alignas(8) volatile int64_t LogCursor[QX_LOG_LEVELS];

namespace {

constexpr uint32_t kRingMask = QX_LOG_RING_SIZE - 1;
// What one record adds to a cursor besides its bytes.
constexpr uint64_t kOneRecord = uint64_t{1} << 32;
constexpr char kTooBig[] = "Logging error : message too big";

struct log_header {
    uint32_t msg_index;
    uint32_t msg_size;
    uint32_t msg_tick;
    int32_t msg_sec;
    int32_t msg_nsec;
};
static_assert(sizeof(log_header) == QX_LOG_HEADER_SIZE);
constexpr uint32_t kIndexSize = sizeof(uint32_t);

struct log_cursor {
    uint32_t offset;
    uint32_t count;
};

log_cursor unpacked(int64_t value)
{
    const auto raw = static_cast<uint64_t>(value);
    return {static_cast<uint32_t>(raw) & kRingMask,
            static_cast<uint32_t>(raw >> 32)};
}

log_cursor read_cursor(uint8_t level)
{
    return unpacked(__atomic_load_n(&LogCursor[level], __ATOMIC_ACQUIRE));
}

// The ring's units of access: bytes up to the machine word, each used only
// at an address aligned to its size.
using ring_word = uintptr_t;
using alias_u16 = uint16_t __attribute__((may_alias));
using alias_u32 = uint32_t __attribute__((may_alias));
using alias_word = ring_word __attribute__((may_alias));

template <class Unit, class Alias>
void store_unit(uint8_t *to, const uint8_t *from)
{
    Unit value;
    std::memcpy(&value, from, sizeof value);
    __atomic_store_n(reinterpret_cast<Alias *>(to), value, __ATOMIC_RELEASE);
}

template <class Unit, class Alias>
void load_unit(const uint8_t *from, uint8_t *to)
{
    const Unit value = __atomic_load_n(reinterpret_cast<const Alias *>(from),
                                       __ATOMIC_ACQUIRE);
    std::memcpy(to, &value, sizeof value);
}

// One unit of each size below the word, where the address and the bytes
// left call for it: how a copy reaches word alignment, and how it ends.
template <bool Store> struct unit_step {
    using other_bytes = std::conditional_t<Store, const uint8_t *, uint8_t *>;
    uint8_t *ring;
    other_bytes other;
    uint32_t n;

    template <class Unit, class Alias> void take()
    {
        if constexpr (Store)
            store_unit<Unit, Alias>(ring, other);
        else
            load_unit<Unit, Alias>(ring, other);
        ring += sizeof(Unit);
        other += sizeof(Unit);
        n -= sizeof(Unit);
    }
    template <class Unit, class Alias> void if_misaligned()
    {
        if (n >= sizeof(Unit) &&
            reinterpret_cast<uintptr_t>(ring) & sizeof(Unit))
            take<Unit, Alias>();
    }
    template <class Unit, class Alias> void if_left()
    {
        if (n >= sizeof(Unit))
            take<Unit, Alias>();
    }
};

// Copies n bytes between one stretch of a ring that does not wrap and
// other: up to word alignment in smaller units, then whole words, then
// what is left.
template <bool Store>
void copy_span(uint8_t *ring, typename unit_step<Store>::other_bytes other,
               uint32_t n)
{
    unit_step<Store> step{ring, other, n};
    step.template if_misaligned<uint8_t, uint8_t>();
    step.template if_misaligned<uint16_t, alias_u16>();
    if constexpr (sizeof(ring_word) > 4)
        step.template if_misaligned<uint32_t, alias_u32>();
    if (reinterpret_cast<uintptr_t>(step.ring) % sizeof(ring_word) == 0) {
        while (step.n >= sizeof(ring_word))
            step.template take<ring_word, alias_word>();
    }
    if constexpr (sizeof(ring_word) > 4)
        step.template if_left<uint32_t, alias_u32>();
    step.template if_left<uint16_t, alias_u16>();
    step.template if_left<uint8_t, uint8_t>();
    // Short copies that never reached alignment end here byte by byte.
    while (step.n > 0)
        step.template take<uint8_t, uint8_t>();
}

// Bytes from position to the ring's end, at most length.
uint32_t before_the_end(uint32_t position, uint32_t length)
{
    const uint32_t room = QX_LOG_RING_SIZE - (position & kRingMask);
    return length < room ? length : room;
}

void ring_write(uint8_t level, uint32_t position, const void *source,
                uint32_t length)
{
    const auto *bytes = static_cast<const uint8_t *>(source);
    uint8_t *ring = LogBuff[level];
    const uint32_t first = before_the_end(position, length);
    copy_span<true>(ring + (position & kRingMask), bytes, first);
    copy_span<true>(ring, bytes + first, length - first);
}

void ring_read(uint8_t level, uint32_t position, void *destination,
               uint32_t length)
{
    auto *bytes = static_cast<uint8_t *>(destination);
    uint8_t *ring = LogBuff[level];
    const uint32_t first = before_the_end(position, length);
    copy_span<false>(ring + (position & kRingMask), bytes, first);
    copy_span<false>(ring, bytes + first, length - first);
}

// Brings the cursor's offset back into the ring after adds took it past the
// end (or past a wrap of its 32 bits, whose carry went into the count: then
// take that record back out of the count). Compares against the whole
// cursor, so it never undoes another writer's add or a reset.
void fold_offset(uint8_t level, bool carried)
{
    uint64_t seen = static_cast<uint64_t>(
        __atomic_load_n(&LogCursor[level], __ATOMIC_RELAXED));
    for (;;) {
        uint64_t wanted = (seen & ~uint64_t{0xFFFFFFFFu}) | (seen & kRingMask);
        if (carried)
            wanted -= kOneRecord;
        if (wanted == seen)
            return;
        auto expected = static_cast<int64_t>(seen);
        if (__atomic_compare_exchange_n(&LogCursor[level], &expected,
                                        static_cast<int64_t>(wanted), false,
                                        __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return;
        seen = static_cast<uint64_t>(expected);
    }
}

// Reserves length + header bytes with one add to offset and count at once;
// returns the cursor the record starts at. Only the offset bits of the
// ring count (the host may have left others), and only the add that takes
// the offset past the ring's end folds it back.
log_cursor reserve(uint8_t level, uint32_t length)
{
    const uint32_t size = length + QX_LOG_HEADER_SIZE;
    const auto before = static_cast<uint64_t>(__atomic_fetch_add(
        &LogCursor[level], static_cast<int64_t>(kOneRecord + size),
        __ATOMIC_ACQ_REL));
    const auto offset = static_cast<uint32_t>(before);
    const bool carried = offset + size < offset;
    if (carried || offset + size > kRingMask)
        fold_offset(level, carried);
    return unpacked(static_cast<int64_t>(before));
}

void append(uint8_t level, const void *message, uint32_t length)
{
    log_header header{0, length, load_shared(__tick), 0, 0};
    IEC_TIME now;
    PLC_GetTime(&now);
    header.msg_sec = now.tv_sec;
    header.msg_nsec = now.tv_nsec;
    const log_cursor at = reserve(level, length);
    header.msg_index = at.count;
    const uint32_t header_at = at.offset + length;
    ring_write(level, at.offset, message, length);
    ring_write(level, header_at + kIndexSize,
               reinterpret_cast<const uint8_t *>(&header) + kIndexSize,
               QX_LOG_HEADER_SIZE - kIndexSize);
    ring_write(level, header_at, &header.msg_index, kIndexSize);
}

struct found_record {
    uint32_t header_at;
    log_header header;
};

// Record 0 is always written at offset 0 (the cursor starts there at load
// and after a reset); zero bytes elsewhere, such as a header not written
// yet, are no record 0.
bool starts_the_ring(const found_record &record)
{
    return ((record.header_at - record.header.msg_size) & kRingMask) == 0;
}

// Walks back from the cursor along the index chain to the record with the
// wanted index. Fails where the chain breaks (a record being written or
// already overwritten), at a size no record can have, and once the walk
// has gone round the whole ring.
bool find_record(uint8_t level, log_cursor cursor, uint32_t wanted,
                 found_record *found)
{
    uint32_t end = cursor.offset;
    uint32_t expected = cursor.count - 1;
    uint32_t span = 0;
    for (;;) {
        const uint32_t header_at = (end - QX_LOG_HEADER_SIZE) & kRingMask;
        log_header header;
        ring_read(level, header_at, &header.msg_index, kIndexSize);
        if (header.msg_index != expected || header.msg_index < wanted)
            return false;
        ring_read(level, header_at + kIndexSize,
                  reinterpret_cast<uint8_t *>(&header) + kIndexSize,
                  QX_LOG_HEADER_SIZE - kIndexSize);
        if (header.msg_size > QX_LOG_MAX_MESSAGE)
            return false;
        span += QX_LOG_HEADER_SIZE + header.msg_size;
        if (span > QX_LOG_RING_SIZE)
            return false;
        if (header.msg_index == wanted) {
            *found = {header_at, header};
            return header.msg_index != 0 || starts_the_ring(*found);
        }
        end = (header_at - header.msg_size) & kRingMask;
        expected = header.msg_index - 1;
    }
}

// After the copy: the record is still the one found, and no writer that
// reserved space since has reached its bytes (the walk from the new
// cursor covers the record and everything after it within one ring).
bool still_intact(uint8_t level, log_cursor before, uint32_t wanted,
                  const found_record &record)
{
    const log_cursor after = read_cursor(level);
    if (after.offset == before.offset && after.count == before.count)
        return true;
    found_record again;
    return find_record(level, after, wanted, &again) &&
           again.header_at == record.header_at &&
           std::memcmp(&again.header, &record.header, sizeof again.header) == 0;
}

bool valid_level(uint8_t level) { return level < QX_LOG_LEVELS; }

} // namespace

int LogMessage(uint8_t level, const char *buf, uint32_t length)
{
    if (!valid_level(level))
        return 0;
    if (length > QX_LOG_MAX_MESSAGE) {
        append(0, kTooBig, sizeof kTooBig);
        return 0;
    }
    append(level, buf, length);
    return 1;
}

uint32_t GetLogCount(uint8_t level)
{
    return valid_level(level) ? read_cursor(level).count : 0;
}

uint32_t GetLogMessage(uint8_t level, uint32_t wanted_index, char *buf,
                       uint32_t max_size, uint32_t *tick, int32_t *sec,
                       int32_t *nsec)
{
    if (!valid_level(level))
        return 0;
    const log_cursor cursor = read_cursor(level);
    if (cursor.offset == 0 && cursor.count == 0)
        return 0;
    found_record record;
    if (!find_record(level, cursor, wanted_index, &record))
        return 0;
    const uint32_t size = record.header.msg_size;
    const uint32_t copied = max_size < size ? max_size : size;
    // Staged, so that a record overwritten during the copy leaves buf as
    // it was.
    uint8_t staging[QX_LOG_MAX_MESSAGE];
    ring_read(level, (record.header_at - size) & kRingMask, staging, copied);
    if (!still_intact(level, cursor, wanted_index, record))
        return 0;
    if (copied)
        std::memcpy(buf, staging, copied);
    *tick = record.header.msg_tick;
    *sec = record.header.msg_sec;
    *nsec = record.header.msg_nsec;
    return size;
}

void ResetLogCount()
{
    // One atomic store each: a writer's add lands wholly before or after it.
    for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level)
        __atomic_store_n(&LogCursor[level], 0, __ATOMIC_RELEASE);
}
