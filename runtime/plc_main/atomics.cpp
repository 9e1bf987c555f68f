// The compare-and-exchange helpers, and the library load and unload hooks
// that set up the lock behind the 64-bit one.
#include "runtime.h"

qx_critical_section Atomic64CS;

__attribute__((constructor)) static void quabrix_dll_init()
{
    plat_lock_init(&Atomic64CS.lock);
}

__attribute__((destructor)) static void quabrix_dll_destroy()
{
    plat_lock_destroy(&Atomic64CS.lock);
}

int32_t AtomicCompareExchange(volatile int32_t *atomvar, int32_t compared,
                              int32_t exchange)
{
    return plat_compare_exchange32(atomvar, compared, exchange);
}

int64_t AtomicCompareExchange64(volatile int64_t *atomvar, int64_t compared,
                                int64_t exchange)
{
    plat_lock_enter(&Atomic64CS.lock);
    // Lock-free readers (the log's counters) load the value whole.
    int64_t previous = __atomic_load_n(atomvar, __ATOMIC_RELAXED);
    if (previous == compared)
        __atomic_store_n(atomvar, exchange, __ATOMIC_RELAXED);
    plat_lock_leave(&Atomic64CS.lock);
    return previous;
}
