// The per-cycle pass over the variable table: builds the debug sample when
// the host is ready, writes forced outputs through and hands retained values
// to the retain writer. Also the debugger's start and stop hooks.
#include "debug_sample.h"

#include "cell_access.h"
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

void retain_value(void *real_address, uint32_t size)
{
    Retain(retain_offset, size, real_address);
    retain_offset += size;
}

void retain_pass() { for_each_typed_entry(RetainIterator); }

} // namespace

void DebugIterator(const dbgvardsc_t *entry)
{
    void *real_address = nullptr;
    uint8_t flags = 0;
    auto *value =
        static_cast<uint8_t *>(UnpackVar(entry, &real_address, &flags));
    if (!(flags & (VAR_WATCHED | VAR_RETAINED)))
        return;
    const uint32_t size = qx_type_size(entry->type_code);
    if (flags & VAR_WATCHED) {
        const uint32_t length = sample_length(entry->type_code, value);
        uint8_t *cursor = load_shared(buffer_cursor);
        std::memcpy(cursor, value, length);
        store_shared(buffer_cursor, cursor + length);
        if ((flags & kForcedOutput) == kForcedOutput)
            std::memcpy(real_address, value, length);
    }
    if (flags & VAR_RETAINED)
        retain_value(real_address, size);
}

void RetainIterator(const dbgvardsc_t *entry)
{
    void *real_address = nullptr;
    uint8_t flags = 0;
    void *value = UnpackVar(entry, &real_address, &flags);
    if (!(flags & (VAR_WATCHED | VAR_RETAINED)))
        return;
    const uint32_t size = qx_type_size(entry->type_code);
    if ((flags & kForcedOutput) == kForcedOutput)
        std::memcpy(real_address, value, size);
    if (flags & VAR_RETAINED)
        retain_value(real_address, size);
}

void __publish_debug()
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
    store_shared(buffer_cursor, debug_buffer);
    for_each_typed_entry(DebugIterator);
    __atomic_fetch_add(&samples_published, 1, __ATOMIC_RELEASE);
    InitiateDebugTransfer();
    LeaveDebugSection();
    ValidateRetainBuffer();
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
