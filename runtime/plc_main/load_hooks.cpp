// What runs when the library is loaded and unloaded.
#include "runtime.h"

__attribute__((constructor)) static void quabrix_dll_init()
{
    plat_lock_init(&Atomic64CS.lock);
}

// A library unloaded while its PLC runs would be unmapped under the PLC
// thread: it is stopped first (final cycle and save included) where the
// unload may wait for it. Elsewhere the PLC thread keeps the library loaded
// while it lives, so a run that still exists here means the process is
// ending and the system has already ended the runtime's threads, perhaps
// mid-cycle: no final cycle can run, but the last save handed to the retain
// writer is put on the disk.
__attribute__((destructor)) static void quabrix_dll_destroy()
{
    if (plat_unload_may_stop_threads())
        stopPLC();
    else if (plc_run_exists())
        retain_write_abandoned_save();
    plat_lock_destroy(&Atomic64CS.lock);
}
