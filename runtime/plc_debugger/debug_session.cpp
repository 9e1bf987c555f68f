// The host's side of a debug session: the watch list, the debug section and
// handing samples over.
#include "cell_access.h"
#include "debug_sample.h"
#include "runtime.h"

#include <cstring>

// Two semaphores carry the session: debug_sem_object keeps the cycle's sampling out while the host
// holds it, and debug_wait_sem_object wakes the host. The host suspends, edits the watch list,
// resumes, then alternates GetDebugData and FreeDebugData; until the free, buffer_state stays 1
// and no new sample is built.
uint8_t __DEBUG = 0;

// Returns 1 with the section held, to be left by the caller, or 0 with nothing held.
int TryEnterDebugSection()
{
    if (!plat_sem_try_take(&debug_sem_object))
        return 0;
    if (load_shared(__DEBUG))
        return 1;
    plat_sem_release(&debug_sem_object);
    return 0;
}

void LeaveDebugSection() { plat_sem_release(&debug_sem_object); }

// With disable 0 the section stays taken on return, until resumeDebug releases it.
int suspendDebug(int disable)
{
    plat_sem_wait(&debug_sem_object);
    store_shared(__DEBUG, static_cast<uint8_t>(disable == 0));
    if (disable)
        plat_sem_release(&debug_sem_object);
    return 0;
}

void resumeDebug()
{
    store_shared(__DEBUG, uint8_t{1});
    plat_sem_release(&debug_sem_object);
}

void InitiateDebugTransfer()
{
    // Stored before the release, so the woken host finds the tick already set.
    store_shared(__debug_tick, load_shared(__tick));
    plat_sem_release(&debug_wait_sem_object);
}

int WaitDebugData(uint32_t *tick)
{
    const bool woken = plat_sem_wait(&debug_wait_sem_object);
    *tick = load_shared(__debug_tick);
    return woken ? 0 : 1;
}

int GetDebugData(uint32_t *tick, uint32_t *size, void **buffer)
{
    if (WaitDebugData(tick) != 0)
        return 1;
    const uint32_t published =
        __atomic_load_n(&samples_published, __ATOMIC_ACQUIRE);
    // With 5 published and 4 handed the sample is fresh; with 5 and 5 the size is 0.
    const bool fresh = __atomic_exchange_n(&samples_handed, published,
                                           __ATOMIC_RELAXED) != published;
    *size =
        fresh ? static_cast<uint32_t>(load_shared(buffer_cursor) - debug_buffer)
              : 0;
    *buffer = debug_buffer;
    return 0;
}

void FreeDebugData() { AtomicCompareExchange(&buffer_state, 1, 0); }

namespace {

void copy_force_value(const dbgvardsc_t *entry, const void *force)
{
    const uint32_t size = qx_type_size(entry->type_code);
    if (qx::is_direct_kind(entry->type_code)) {
        std::memcpy(entry->cell, force, size);
        return;
    }
    std::memcpy(qx::forced_value_of(entry), force, size);
    if (entry->type_code >= QX_ACCESS_OUTPUT)
        std::memcpy(qx::value_ptr_of(entry), force, size);
}

} // namespace

void RegisterDebugVariable(int idx, void *force)
{
    // A negative idx turns into a huge unsigned number and fails the range check.
    const uint32_t index = static_cast<uint32_t>(idx);
    if (index >= qx_variable_count)
        return;
    const dbgvardsc_t *entry = &dbgvardsc[index];
    if (entry->type_code >= QX_TYPE_NONE)
        return;
    const uint8_t bits = force ? VAR_WATCHED | VAR_FORCED : VAR_WATCHED;
    qx::or_flags(*qx::flags_byte_of(entry), bits);
    if (force)
        copy_force_value(entry, force);
}

// Clears flags only: a forced direct cell keeps the forced value until something writes it again.
void ResetDebugVariablesIterator(const dbgvardsc_t *entry)
{
    if (entry->type_code < QX_TYPE_NONE)
        qx::and_flags(*qx::flags_byte_of(entry),
                      static_cast<uint8_t>(~(VAR_WATCHED | VAR_FORCED)));
}

void ResetDebugVariables()
{
    for_each_typed_entry(ResetDebugVariablesIterator);
}
