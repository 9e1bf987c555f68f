// startPLC and stopPLC: creating and releasing the synchronisation objects,
// the one-time initialisation and the PLC thread.
#include "runtime.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>

// Brings a PLC run up and takes it down again: startPLC creates the semaphores and timer,
// initialises the program, arms the timer and starts the thread, and stopPLC undoes this. The
// objects live in static storage here, and the matching handles are non-null only while their
// object exists, which lets the same closing code serve a full stop and a start that failed
// half-way. The lifecycle gate admits one caller at a time, so the handles need no lock of their
// own.
plat_semaphore debug_sem_object;
plat_semaphore debug_wait_sem_object;
plat_semaphore python_sem_object;
plat_semaphore python_wait_sem_object;
plat_timer plc_timer_object;
static plat_thread plc_thread_object;

// In nanoseconds: 20000000 makes PLC_SetTimer arm a 20 ms period.
uint64_t common_ticktime__ = 20000000;
// Zero lets the tick run through its full 32 bits; otherwise __run wraps it to stay below this
// value.
uint32_t greatest_tick_count__ = 0;
char *PLC_ID = nullptr;
qx_handle PLC_timer = nullptr;
qx_handle PLC_thread = nullptr;
qx_handle debug_sem = nullptr;
qx_handle debug_wait_sem = nullptr;
qx_handle python_sem = nullptr;
qx_handle python_wait_sem = nullptr;

static int init_level = 0;

namespace {

struct semaphore_slot {
    plat_semaphore *object;
    qx_handle *handle;
    int initial_count;
    const char *name;
};

void close_semaphore(const semaphore_slot &slot)
{
    if (*slot.handle) {
        plat_sem_close(slot.object);
        *slot.handle = nullptr;
    }
}

// With a count of 1 the first wait passes at once; the wait semaphores start at 0, so a wait on
// them blocks until a release.
const semaphore_slot debug_slot = {&debug_sem_object, &debug_sem, 1,
                                   "debug_sem"};
const semaphore_slot debug_wait_slot = {&debug_wait_sem_object, &debug_wait_sem,
                                        0, "debug_wait_sem"};
const semaphore_slot python_slot = {&python_sem_object, &python_sem, 1,
                                    "python_sem"};
const semaphore_slot python_wait_slot = {
    &python_wait_sem_object, &python_wait_sem, 0, "python_wait_sem"};

const semaphore_slot *const creation_order[] = {
    &debug_slot, &debug_wait_slot, &python_slot, &python_wait_slot};
// Each pair's wait semaphore is closed before its lock.
const semaphore_slot *const closing_order[] = {&debug_wait_slot, &debug_slot,
                                               &python_wait_slot, &python_slot};

__attribute__((format(printf, 1, 2))) void report(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void close_semaphores()
{
    for (const semaphore_slot *slot : closing_order)
        close_semaphore(*slot);
}

void close_timer()
{
    if (PLC_timer) {
        plat_timer_close(&plc_timer_object);
        PLC_timer = nullptr;
    }
}

// A handle is set only after its object was created, so if the third creation fails,
// close_semaphores closes just the first two.
bool create_semaphores()
{
    for (const semaphore_slot *slot : creation_order) {
        if (!plat_sem_create(slot->object, slot->initial_count)) {
            report("startPLC CreateSemaphore %s error: %d\n", slot->name,
                   plat_last_error());
            return false;
        }
        *slot->handle = slot->object;
    }
    return true;
}

bool create_timer()
{
    plat_timer_resolution_1ms();
    if (!plat_timer_create(&plc_timer_object)) {
        report("CreateWaitableTimer failed (%d)\n", plat_last_error());
        return false;
    }
    PLC_timer = &plc_timer_object;
    return true;
}

// Undoes a start that failed part-way: nothing it created outlives it.
int abandon_start(bool initialised)
{
    if (initialised)
        __cleanup();
    close_timer();
    close_semaphores();
    return 1;
}

int start_run(int argc, char **argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!create_semaphores() || !create_timer())
        return abandon_start(false);
    if (__init(argc, argv) != 0)
        return abandon_start(true);
    PLC_SetTimer(common_ticktime__, common_ticktime__);
    // The cycle's timing is the PLC's job: real-time priority where the
    // process may have it.
    if (!plat_thread_start(&plc_thread_object, PlcLoop,
                           plat_priority::realtime)) {
        report("startPLC CreateThread error: %d\n", plat_last_error());
        return abandon_start(true);
    }
    PLC_thread = &plc_thread_object;
    return 0;
}

// Closing the timer is the stop signal: PlcLoop's wait fails, it runs one final cycle and returns.
// Cleanup must follow the join, because that cycle still uses the program's state.
int stop_run()
{
    close_timer();
    plat_thread_join(&plc_thread_object);
    __cleanup();
    close_semaphores();
    PLC_thread = nullptr;
    return plat_thread_close(&plc_thread_object);
}

} // namespace

int startPLC(int argc, char **argv)
{
    // One start at a time, and none while a run exists: a second PLC thread
    // over the same static state would corrupt it.
    if (!claim_start())
        return 1;
    const int result = start_run(argc, argv);
    // A failed start puts the gate back to stopped, so startPLC can be tried again.
    end_start(result == 0);
    return result;
}

int stopPLC()
{
    switch (claim_stop()) {
    case stop_claim::nothing_runs:
        return 0;
    case stop_claim::refused:
        report("stopPLC refused: called from the PLC thread or from inside "
               "a start or stop\n");
        return 0;
    case stop_claim::mine:
        break;
    }
    const int result = stop_run();
    // Comes last, since from here another startPLC may claim the same static objects.
    end_stop();
    return result;
}

int __init(int argc, char **argv)
{
    init_level = 0;
    if (common_ticktime__ == 0)
        common_ticktime__ = 1000000;
    config_init__();
    __init_debug();
    // Set before the extensions start, so __cleanup also calls __cleanup_py_ext when __init_py_ext
    // itself fails.
    init_level = 1;
    return __init_py_ext(argc, argv);
}

void __cleanup()
{
    if (init_level > 0)
        __cleanup_py_ext();
    __cleanup_debug();
}
