// Win32 backend: kernel semaphores and waitable timers, each paired with a
// manual-reset event that is set when the object is closed, so that a wait
// in progress ends at once instead of waiting on a closed handle.
#include "platform.h"
#include "shared_lifetime.h"
#include "test_seams.h"

#include <windows.h>

#include <mmsystem.h>
#include <sys/timeb.h>

#include <cstdio>

namespace {

HANDLE handle_of(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t value_of(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// os[0] is the object, os[1] its "closed" event.
void release_pair(std::atomic<uint32_t> &state, intptr_t os[2])
{
    CloseHandle(handle_of(os[0]));
    CloseHandle(handle_of(os[1]));
    plat_detail::released(state);
}

void leave_pair(std::atomic<uint32_t> &state, intptr_t os[2])
{
    if (plat_detail::leave(state))
        release_pair(state, os);
}

bool open_pair(std::atomic<uint32_t> &state, intptr_t os[2], HANDLE object)
{
    if (!object)
        return false;
    HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!closed) {
        DWORD error = GetLastError();
        CloseHandle(object);
        SetLastError(error);
        return false;
    }
    os[0] = value_of(object);
    os[1] = value_of(closed);
    plat_detail::opened(state);
    return true;
}

void close_pair(std::atomic<uint32_t> &state, intptr_t os[2])
{
    if (!plat_detail::enter(state))
        return;
    SetEvent(handle_of(os[1]));
    plat_detail::shut(state);
    leave_pair(state, os);
}

// Waits for the object; false when the pair was closed first.
bool wait_pair(std::atomic<uint32_t> &state, intptr_t os[2])
{
    if (!plat_detail::enter(state))
        return false;
    HANDLE handles[2] = {handle_of(os[1]), handle_of(os[0])};
    DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    leave_pair(state, os);
    return result == WAIT_OBJECT_0 + 1;
}

DWORD WINAPI thread_trampoline(LPVOID arg)
{
    auto *thread = static_cast<plat_thread *>(arg);
    return static_cast<DWORD>(thread->body());
}

CRITICAL_SECTION *as_section(plat_lock *lock)
{
    return reinterpret_cast<CRITICAL_SECTION *>(lock->storage);
}

} // namespace

int plat_last_error() { return static_cast<int>(GetLastError()); }

bool plat_sem_create(plat_semaphore *sem, int initial_count)
{
    plat_detail::wait_until_released(sem->state);
    HANDLE object = CreateSemaphoreA(nullptr, initial_count, 1, nullptr);
    return open_pair(sem->state, sem->os, object);
}

bool plat_sem_try_take(plat_semaphore *sem)
{
    if (!plat_detail::enter(sem->state))
        return false;
    bool taken = WaitForSingleObject(handle_of(sem->os[0]), 0) == WAIT_OBJECT_0;
    leave_pair(sem->state, sem->os);
    return taken;
}

bool plat_sem_wait(plat_semaphore *sem)
{
    return wait_pair(sem->state, sem->os);
}

bool plat_sem_release(plat_semaphore *sem)
{
    if (!plat_detail::enter(sem->state))
        return false;
    bool released = ReleaseSemaphore(handle_of(sem->os[0]), 1, nullptr) != 0;
    leave_pair(sem->state, sem->os);
    return released;
}

void plat_sem_close(plat_semaphore *sem) { close_pair(sem->state, sem->os); }

void plat_timer_resolution_1ms() { timeBeginPeriod(1); }

bool plat_timer_create(plat_timer *timer)
{
    plat_detail::wait_until_released(timer->state);
    // Unnamed: a named timer would be shared with every other runtime of
    // this logon that uses the same name.
    HANDLE object = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    return open_pair(timer->state, timer->os, object);
}

bool plat_timer_set(plat_timer *timer, uint64_t first_delay_100ns,
                    uint32_t period_ms)
{
    plat_detail::record_arming(timer, first_delay_100ns, period_ms);
    if (!plat_detail::enter(timer->state)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(first_delay_100ns);
    bool ok = SetWaitableTimer(handle_of(timer->os[0]), &due,
                               static_cast<LONG>(period_ms), nullptr, nullptr,
                               FALSE) != 0;
    leave_pair(timer->state, timer->os);
    return ok;
}

bool plat_timer_wait(plat_timer *timer)
{
    return wait_pair(timer->state, timer->os);
}

void plat_timer_close(plat_timer *timer)
{
    close_pair(timer->state, timer->os);
}

bool plat_thread_start(plat_thread *thread, int (*body)())
{
    thread->body = body;
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, thread_trampoline, thread, 0, &id);
    thread->os = value_of(handle);
    return handle != nullptr;
}

void plat_thread_join(plat_thread *thread)
{
    WaitForSingleObject(handle_of(thread->os), INFINITE);
}

int plat_thread_close(plat_thread *thread)
{
    int result = CloseHandle(handle_of(thread->os));
    thread->os = 0;
    return result;
}

void plat_thread_yield() { Sleep(0); }

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(plat_lock::storage));

void plat_lock_init(plat_lock *lock)
{
    InitializeCriticalSection(as_section(lock));
}
void plat_lock_enter(plat_lock *lock)
{
    EnterCriticalSection(as_section(lock));
}
void plat_lock_leave(plat_lock *lock)
{
    LeaveCriticalSection(as_section(lock));
}
void plat_lock_destroy(plat_lock *lock)
{
    DeleteCriticalSection(as_section(lock));
}

void plat_wall_clock(int32_t *seconds, uint16_t *milliseconds)
{
    if (plat_wall_clock_source source = plat_detail::wall_clock_source()) {
        source(seconds, milliseconds);
        return;
    }
    struct _timeb reading;
    _ftime(&reading);
    *seconds = static_cast<int32_t>(reading.time);
    *milliseconds = reading.millitm;
}

int64_t plat_monotonic_ns()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<int64_t>(count.QuadPart / frequency.QuadPart) *
               1000000000 +
           static_cast<int64_t>(count.QuadPart % frequency.QuadPart) *
               1000000000 / frequency.QuadPart;
}

void plat_sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

int32_t plat_compare_exchange32(volatile int32_t *target, int32_t compared,
                                int32_t exchange)
{
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG *>(target),
                                      exchange, compared);
}

void *plat_library_open(const char *path)
{
    return reinterpret_cast<void *>(LoadLibraryA(path));
}

void *plat_library_symbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(
        GetProcAddress(static_cast<HMODULE>(library), name));
}

void plat_library_close(void *library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

const char *plat_library_error()
{
    static char text[64];
    std::snprintf(text, sizeof text, "Windows error %lu", GetLastError());
    return text;
}

// The C runtime's rename fails when the new name exists.
bool plat_replace_file(const char *from, const char *to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

const char *plat_library_suffix() { return ".dll"; }
