// The per-cycle pass over the variable table: builds the debug sample when
// the host is ready, writes forced outputs through and hands retained values
// to the retain writer. Also the debugger's start and stop hooks.
#include "debug_sample.h"

#include "cell_access.h"
#include "cycle_trace.h"
#include "runtime.h"

#include <cstring>

uint8_t *buffer_cursor = debug_buffer;
volatile int32_t buffer_state = 0;
uint32_t __debug_tick = 0;
uint32_t samples_published = 0;
uint32_t samples_handed = 0;

namespace {

// A STRING is sampled as its length byte and that many characters, at most
// the 127 bytes of its cell even when the length byte says more.
uint32_t sample_length(uint32_t code, const uint8_t *value)
{
    if (code % 20 != QX_STRING)
        return qx_type_size(code);
    const uint32_t length = uint32_t{value[0]} + 1;
    return length < qx_type_size(code) ? length : qx_type_size(code);
}

constexpr uint8_t kForcedOutput = VAR_WATCHED | VAR_FORCED | VAR_OUTPUT;

// Retain() does nothing while no save is being built; skipping the call
// then keeps the pass free of calls in most cycles.
inline void retain_value(void *real_address, uint32_t size)
{
    if (retain_saving)
        Retain(retain_offset, size, real_address);
    retain_offset += size;
}

// DebugIterator's step, with the sample's end kept by the caller.
inline uint8_t *sample_entry(const dbgvardsc_t *entry, uint8_t *cursor)
{
    const qx::unpacked_cell cell = qx::unpack_cell(entry);
    if (!(cell.flags & (VAR_WATCHED | VAR_RETAINED)))
        return cursor;
    if (cell.flags & VAR_WATCHED) {
        const uint32_t length = sample_length(entry->type_code, cell.value);
        qx::copy_value(cursor, cell.value, length);
        cursor += length;
        if ((cell.flags & kForcedOutput) == kForcedOutput)
            qx::copy_value(cell.real, cell.value, length);
    }
    if (cell.flags & VAR_RETAINED)
        retain_value(cell.real, qx_type_size(entry->type_code));
    return cursor;
}

inline void retain_entry(const dbgvardsc_t *entry)
{
    const qx::unpacked_cell cell = qx::unpack_cell(entry);
    if (!(cell.flags & (VAR_WATCHED | VAR_RETAINED)))
        return;
    const uint32_t size = qx_type_size(entry->type_code);
    if ((cell.flags & kForcedOutput) == kForcedOutput)
        qx::copy_value(cell.real, cell.value, size);
    if (cell.flags & VAR_RETAINED)
        retain_value(cell.real, size);
}

// The cycle's passes run the steps inline, not through the exported
// iterators and UnpackVar, which a call cannot inline.
void retain_pass() { for_each_typed_entry(retain_entry); }

void sample_pass()
{
    uint8_t *cursor = debug_buffer;
    for_each_typed_entry([&cursor](const dbgvardsc_t *entry) {
        cursor = sample_entry(entry, cursor);
    });
    store_shared(buffer_cursor, cursor);
}

} // namespace

void DebugIterator(const dbgvardsc_t *entry)
{
    store_shared(buffer_cursor,
                 sample_entry(entry, load_shared(buffer_cursor)));
}

void RetainIterator(const dbgvardsc_t *entry) { retain_entry(entry); }

namespace {

void sample_and_retain()
{
    retain_offset = 0;
    InValidateRetainBuffer();
    if (!TryEnterDebugSection()) {
        retain_pass();
        ValidateRetainBuffer();
        return;
    }
    if (AtomicCompareExchange(&buffer_state, 0, 1) != 0) {
        retain_pass();
        LeaveDebugSection();
        ValidateRetainBuffer();
        return;
    }
    sample_pass();
    __atomic_fetch_add(&samples_published, 1, __ATOMIC_RELEASE);
    InitiateDebugTransfer();
    LeaveDebugSection();
    ValidateRetainBuffer();
}

} // namespace

// After the sample and the forced outputs: the trace records the values as
// the sample shows them.
void __publish_debug()
{
    sample_and_retain();
    qx::trace_cycle();
}

int __init_debug()
{
    store_shared(buffer_cursor, debug_buffer);
    __atomic_store_n(&buffer_state, 0, __ATOMIC_RELAXED);
    store_shared(samples_published, uint32_t{0});
    store_shared(samples_handed, uint32_t{0});
    retain_offset = 0;
    restore_retained_variables();
    return 0;
}

// Wakes a host blocked in GetDebugData with an empty sample (it finds no
// sample left to hand over).
void __cleanup_debug()
{
    InitiateDebugTransfer();
    CleanupRetain();
}

void __retrieve_debug() {}
