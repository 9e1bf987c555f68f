// The compare-and-exchange helpers; the lock behind the 64-bit one is set
// up by the library's load hook (load_hooks.cpp).
#include "runtime.h"

qx_critical_section Atomic64CS;

int32_t AtomicCompareExchange(volatile int32_t *atomvar, int32_t compared,
                              int32_t exchange)
{
    return plat_compare_exchange32(atomvar, compared, exchange);
}

int64_t AtomicCompareExchange64(volatile int64_t *atomvar, int64_t compared,
                                int64_t exchange)
{
    plat_lock_enter(&Atomic64CS.lock);
    // One interlocked exchange under the lock: the log's writers change
    // their cursors with lock-free adds, which must not fall between a
    // read and a store of this one.
    int64_t previous = compared;
    __atomic_compare_exchange_n(atomvar, &previous, exchange, false,
                                __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    plat_lock_leave(&Atomic64CS.lock);
    return previous;
}
