// The PLC thread's side of the cycle trace: the cycle's record, built in a
// staging area and copied into its slot word by word. No waiting, no
// allocation: the slots and the staging area are static.
#include "cycle_trace.h"

#include "cell_access.h"
#include "runtime.h"

#include <cstring>

namespace qx {

trace_config trace = {};
alignas(8) uint32_t trace_area[QX_TRACE_AREA_SIZE / 4];
uint32_t trace_head = 0;
uint32_t trace_recording = 0;
uint32_t trace_appending = 0;

namespace {

constexpr uint32_t kLargestRecord =
    sizeof(uint32_t) + QX_TRACE_MAX_VARIABLES * sizeof(IEC_STRING) + 4;

// The record of the cycle being appended; the PLC thread's alone.
alignas(4) uint8_t staging[kLargestRecord];
// The slot the next record goes into.
uint32_t next_slot = 0;

uint32_t build_record()
{
    const uint32_t tick = load_shared(__tick);
    std::memcpy(staging, &tick, sizeof tick);
    uint32_t offset = sizeof tick;
    // Held in locals: the byte stores below could alias the configuration.
    const trace_source *source = trace.sources;
    const trace_source *const end = source + trace.count;
    for (; source != end; ++source) {
        const uint8_t *value =
            source->direct ? source->direct : unpack_cell(source->entry).value;
        copy_value(staging + offset, value, source->size);
        offset += source->size;
    }
    std::memset(staging + offset, 0, trace.record_size - offset);
    return trace.record_size / 4;
}

void append()
{
    const uint32_t words = build_record();
    uint32_t *slot = trace_area + next_slot * words;
    // Release stores (plain stores on x86): a reader whose acquire load
    // sees any word of this record also sees the head that says its slot is
    // being reused.
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t word;
        std::memcpy(&word, staging + 4 * w, sizeof word);
        __atomic_store_n(slot + w, word, __ATOMIC_RELEASE);
    }
    next_slot = next_slot + 1 == trace.slots ? 0 : next_slot + 1;
    __atomic_store_n(&trace_head, load_shared(trace_head) + 1,
                     __ATOMIC_RELEASE);
}

} // namespace

// A new configuration starts writing at the first slot (the host calls
// this while the PLC thread is not appending).
void trace_restart_slots() { next_slot = 0; }

void trace_cycle()
{
    if (!__atomic_load_n(&trace_recording, __ATOMIC_RELAXED))
        return;
    __atomic_store_n(&trace_appending, 1u, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&trace_recording, __ATOMIC_SEQ_CST))
        append();
    __atomic_store_n(&trace_appending, 0u, __ATOMIC_RELEASE);
}

} // namespace qx
