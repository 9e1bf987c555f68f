// The host's side of the cycle trace: configuring it, draining its records
// in batches and stopping it. Host threads may wait here (for one another,
// and for the PLC thread to finish an append); the PLC thread never waits
// for them.
#include "cycle_trace.h"

#include "cell_access.h"

#include "runtime.h"

#include <cstring>

namespace qx {

namespace {

// Serialises the host's calls; a spin lock, as it may be needed before
// startPLC has made any platform object, and is held only briefly.
uint32_t host_lock = 0;
// The reader's place: the next record to hand over, and its slot.
uint32_t next_record = 0;
uint32_t read_slot = 0;

class host_section {
public:
    host_section()
    {
        while (__atomic_exchange_n(&host_lock, 1u, __ATOMIC_ACQUIRE))
            plat_thread_yield();
    }
    ~host_section() { __atomic_store_n(&host_lock, 0u, __ATOMIC_RELEASE); }
    host_section(const host_section &) = delete;
    host_section &operator=(const host_section &) = delete;
};

// Recording off, and the PLC thread out of any append it was in.
void pause_recording()
{
    __atomic_store_n(&trace_recording, 0u, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&trace_appending, __ATOMIC_SEQ_CST))
        plat_thread_yield();
}

bool traceable(int32_t index)
{
    if (index == QX_TRACE_CYCLE_TIME)
        return true;
    const auto i = static_cast<uint32_t>(index);
    return i < qx_variable_count && dbgvardsc[i].type_code < QX_TYPE_NONE;
}

// The record's size for these variables, or 0 when one is refused.
uint32_t record_size_of(const int32_t *indexes, uint32_t count)
{
    uint32_t size = sizeof(uint32_t);
    for (uint32_t i = 0; i < count; ++i) {
        if (!traceable(indexes[i]))
            return 0;
        size += indexes[i] == QX_TRACE_CYCLE_TIME
                    ? uint32_t{sizeof(IEC_TIME)}
                    : qx_type_size(dbgvardsc[indexes[i]].type_code);
    }
    return (size + 3) / 4 * 4;
}

// The cycle's time stamp is a direct source: the PLC thread writes it
// before the cycle (or the host, in a simulated run) and reads it after.
trace_source cycle_time_source()
{
    return {reinterpret_cast<const uint8_t *>(&__CURRENT_TIME), nullptr,
            sizeof(IEC_TIME)};
}

trace_source source_of(const dbgvardsc_t *entry)
{
    const bool direct = is_direct_kind(entry->type_code);
    return {direct ? static_cast<const uint8_t *>(entry->cell) : nullptr, entry,
            qx_type_size(entry->type_code)};
}

bool fits(uint32_t depth, uint32_t record_size)
{
    const uint64_t bytes = (uint64_t{depth} + 1) * record_size;
    return bytes <= QX_TRACE_AREA_SIZE;
}

uint32_t head() { return __atomic_load_n(&trace_head, __ATOMIC_ACQUIRE); }

void advance(uint32_t records)
{
    next_record += records;
    read_slot = (read_slot + records) % trace.slots;
}

// Records older than the depth behind head are gone: skips them, returning
// how many.
uint32_t skip_overwritten(uint32_t newest)
{
    const uint32_t behind = newest - next_record;
    if (behind <= trace.depth)
        return 0;
    const uint32_t lost = behind - trace.depth;
    advance(lost);
    return lost;
}

void copy_record(uint32_t slot, uint8_t *to)
{
    const uint32_t words = trace.record_size / 4;
    const uint32_t *from = trace_area + slot * words;
    for (uint32_t w = 0; w < words; ++w) {
        const uint32_t word = __atomic_load_n(from + w, __ATOMIC_ACQUIRE);
        std::memcpy(to + 4 * w, &word, sizeof word);
    }
}

// How many of the first copied records the PLC thread may have overwritten
// while they were copied: those the ring no longer holds by now. A word
// copied from a newer record came with the head that announced it.
uint32_t overwritten_meanwhile(uint32_t copied)
{
    const uint32_t behind = head() - next_record;
    if (behind <= trace.depth)
        return 0;
    return behind - trace.depth < copied ? behind - trace.depth : copied;
}

} // namespace

} // namespace qx

using namespace qx;

int qx_trace_configure(uint32_t depth, const int32_t *indexes, uint32_t count)
{
    if (depth == 0 || count > QX_TRACE_MAX_VARIABLES || (count && !indexes))
        return 1;
    const uint32_t record_size = record_size_of(indexes, count);
    if (record_size == 0 || !fits(depth, record_size))
        return 1;
    host_section hold;
    pause_recording();
    for (uint32_t i = 0; i < count; ++i)
        trace.sources[i] = indexes[i] == QX_TRACE_CYCLE_TIME
                               ? cycle_time_source()
                               : source_of(&dbgvardsc[indexes[i]]);
    trace.count = count;
    trace.record_size = record_size;
    trace.depth = depth;
    trace.slots = depth + 1;
    trace_restart_slots();
    __atomic_store_n(&trace_head, 0u, __ATOMIC_RELAXED);
    next_record = 0;
    read_slot = 0;
    __atomic_store_n(&trace_recording, 1u, __ATOMIC_SEQ_CST);
    return 0;
}

uint32_t qx_trace_record_size(void)
{
    host_section hold;
    return trace.record_size;
}

int qx_trace_read(void *buffer, uint32_t size, uint32_t *records,
                  uint32_t *dropped)
{
    if (!records || !dropped)
        return 1;
    *records = 0;
    *dropped = 0;
    if (!buffer)
        size = 0;
    host_section hold;
    const bool recording = __atomic_load_n(&trace_recording, __ATOMIC_RELAXED);
    if (trace.slots == 0)
        return 1;
    const uint32_t newest = head();
    *dropped = skip_overwritten(newest);
    const uint32_t waiting = newest - next_record;
    if (waiting == 0 && *dropped == 0 && !recording)
        return 1;
    const uint32_t room = size / trace.record_size;
    const uint32_t count = waiting < room ? waiting : room;
    auto *to = static_cast<uint8_t *>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        copy_record((read_slot + i) % trace.slots,
                    to + size_t{i} * trace.record_size);
    const uint32_t torn = overwritten_meanwhile(count);
    if (torn)
        std::memmove(to, to + size_t{torn} * trace.record_size,
                     size_t{count - torn} * trace.record_size);
    advance(count);
    *records = count - torn;
    *dropped += torn;
    return 0;
}

void qx_trace_stop(void)
{
    host_section hold;
    pause_recording();
}
