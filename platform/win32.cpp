// Win32 backend: semaphores counted in user space over a kernel semaphore
// that sleeping waits are woken through, and waitable timers; each kernel
// object paired with a manual-reset event that is set when the object is
// closed, so that a wait in progress ends at once instead of waiting on a
// closed handle.
#include "backend_storage.h"
#include "platform.h"
#include "shared_lifetime.h"
#include "test_seams.h"
#include "win32_command_line.h"

#include <windows.h>

#include <mmsystem.h>
#include <sys/timeb.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <io.h>

namespace {

// A semaphore or a timer: the kernel object, the event set when it is
// closed, and the count of its users (shared_lifetime.h).
struct pair_fields {
    uint32_t state;
    HANDLE object;
    HANDLE closed;
};

// The count and the open mark live in word, so that taking and releasing
// need no kernel call; the kernel semaphore only wakes sleeping waits, and
// a release touches it only while waiters says that one may sleep.
struct semaphore_fields {
    pair_fields pair;
    uint32_t word;
    uint32_t waiters;
};

struct timer_fields {
    pair_fields pair;
    plat_detail::timer_arming arming;
};

// module: the library holding the body, referenced for the thread's life
// (null for the program's own module).
struct thread_fields {
    HANDLE handle;
    int (*body)();
    HMODULE module;
};

semaphore_fields &fields(plat_semaphore *sem)
{
    return plat_detail::fields_of<semaphore_fields>(sem);
}
timer_fields &fields(plat_timer *timer)
{
    return plat_detail::fields_of<timer_fields>(timer);
}
thread_fields &fields(plat_thread *thread)
{
    return plat_detail::fields_of<thread_fields>(thread);
}

void release_pair(pair_fields &pair)
{
    CloseHandle(pair.object);
    CloseHandle(pair.closed);
    plat_detail::released(pair.state);
}

void leave_pair(pair_fields &pair)
{
    if (plat_detail::leave(pair.state))
        release_pair(pair);
}

bool open_pair(pair_fields &pair, HANDLE object)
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
    pair.object = object;
    pair.closed = closed;
    plat_detail::opened(pair.state);
    return true;
}

void close_pair(pair_fields &pair)
{
    if (!plat_detail::enter(pair.state))
        return;
    SetEvent(pair.closed);
    plat_detail::shut(pair.state);
    leave_pair(pair);
}

constexpr uint32_t kCount = 1;
constexpr uint32_t kSemOpen = 2;

// Sleeps until a release may have left a count or the semaphore is
// closed, counted as a waiter. The count goes up before the word is read
// again, and a release changes the word before it reads the count (both
// sequentially consistent): either this sees the released count and does
// not sleep, or the release sees the waiter and wakes one. A wake whose
// count another thread took first just comes round again.
bool sleep_counted(semaphore_fields &sem, uint32_t seen)
{
    std::atomic_ref waiters{sem.waiters};
    waiters.fetch_add(1, std::memory_order_seq_cst);
    DWORD result = WAIT_OBJECT_0 + 1;
    if (std::atomic_ref{sem.word}.load(std::memory_order_seq_cst) == seen) {
        HANDLE handles[2] = {sem.pair.closed, sem.pair.object};
        result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }
    waiters.fetch_sub(1, std::memory_order_relaxed);
    return result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1;
}

// A count released before the close still goes to a wait that was already
// in progress, as a kernel semaphore hands it over.
bool wait_for_count(semaphore_fields &sem)
{
    std::atomic_ref word{sem.word};
    uint32_t seen = word.load(std::memory_order_acquire);
    for (;;) {
        if (seen & kCount) {
            if (word.compare_exchange_weak(seen, seen & ~kCount,
                                           std::memory_order_acq_rel))
                return true;
            continue;
        }
        if (!(seen & kSemOpen) || !sleep_counted(sem, seen))
            return false;
        seen = word.load(std::memory_order_acquire);
    }
}

void wake_one(semaphore_fields &sem)
{
    if (std::atomic_ref{sem.waiters}.load(std::memory_order_seq_cst) == 0)
        return;
    if (!plat_detail::enter(sem.pair.state))
        return;
    // At its maximum already, the kernel semaphore holds a wake that is
    // still to be taken: enough.
    ReleaseSemaphore(sem.pair.object, 1, nullptr);
    leave_pair(sem.pair);
}

// Waits for the object; false when the pair was closed first.
bool wait_pair(pair_fields &pair)
{
    if (!plat_detail::enter(pair.state))
        return false;
    HANDLE handles[2] = {pair.closed, pair.object};
    DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    leave_pair(pair);
    return result == WAIT_OBJECT_0 + 1;
}

// Looks a bare program name up on PATH alone, adding ".exe" when it has no
// extension; false when it is not there.
bool find_on_path(const char *program, char *found, DWORD capacity)
{
    char path[32768];
    DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    DWORD size = SearchPathA(path, program, ".exe", capacity, found, nullptr);
    if (size >= capacity)
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return size > 0 && size < capacity;
}

bool names_a_folder(const char *program)
{
    return std::strpbrk(program, "\\/:") != nullptr;
}

// A thread whose body lives in a library keeps that library loaded until
// its last instruction: FreeLibraryAndExitThread releases the reference
// only once no code of the library runs on the thread any more. The fields
// may live in that library, so they are read first.
DWORD WINAPI thread_trampoline(LPVOID arg)
{
    const thread_fields &thread = *static_cast<thread_fields *>(arg);
    const HMODULE module = thread.module;
    const DWORD result = static_cast<DWORD>(thread.body());
    if (module)
        FreeLibraryAndExitThread(module, result);
    return result;
}

// A counted reference to the library that holds code, or null when the
// code is the program's own.
HMODULE reference_module_of(int (*code)())
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(code), &module))
        return nullptr;
    if (module == GetModuleHandleW(nullptr)) {
        FreeLibrary(module);
        return nullptr;
    }
    return module;
}

CRITICAL_SECTION *as_section(plat_lock *lock)
{
    return reinterpret_cast<CRITICAL_SECTION *>(lock->storage);
}

} // namespace

int plat_last_error() { return static_cast<int>(GetLastError()); }

bool plat_sem_create(plat_semaphore *object, int initial_count)
{
    semaphore_fields &sem = fields(object);
    plat_detail::wait_until_released(sem.pair.state);
    HANDLE wake = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    if (!open_pair(sem.pair, wake))
        return false;
    std::atomic_ref{sem.word}.store(kSemOpen | (initial_count > 0 ? kCount : 0),
                                    std::memory_order_release);
    return true;
}

bool plat_sem_try_take(plat_semaphore *object)
{
    std::atomic_ref word{fields(object).word};
    uint32_t seen = word.load(std::memory_order_acquire);
    while ((seen & kSemOpen) && (seen & kCount)) {
        if (word.compare_exchange_weak(seen, seen & ~kCount,
                                       std::memory_order_acq_rel))
            return true;
    }
    return false;
}

bool plat_sem_wait(plat_semaphore *object)
{
    semaphore_fields &sem = fields(object);
    if (!plat_detail::enter(sem.pair.state))
        return false;
    const bool taken = wait_for_count(sem);
    leave_pair(sem.pair);
    return taken;
}

// No kernel call unless a thread is inside a wait.
bool plat_sem_release(plat_semaphore *object)
{
    semaphore_fields &sem = fields(object);
    std::atomic_ref word{sem.word};
    uint32_t seen = word.load(std::memory_order_relaxed);
    while ((seen & kSemOpen) && !(seen & kCount)) {
        if (word.compare_exchange_weak(seen, seen | kCount,
                                       std::memory_order_seq_cst,
                                       std::memory_order_relaxed)) {
            wake_one(sem);
            return true;
        }
    }
    return false;
}

void plat_sem_close(plat_semaphore *object)
{
    semaphore_fields &sem = fields(object);
    std::atomic_ref{sem.word}.fetch_and(~kSemOpen, std::memory_order_acq_rel);
    close_pair(sem.pair);
}

void plat_timer_resolution_1ms() { timeBeginPeriod(1); }

bool plat_timer_create(plat_timer *timer)
{
    pair_fields &pair = fields(timer).pair;
    plat_detail::wait_until_released(pair.state);
    // Unnamed: a named timer would be shared with every other runtime of
    // this logon that uses the same name.
    HANDLE object = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    return open_pair(pair, object);
}

bool plat_timer_set(plat_timer *object, uint64_t first_delay_100ns,
                    uint32_t period_ms)
{
    timer_fields &timer = fields(object);
    plat_detail::record_arming(timer.arming, first_delay_100ns, period_ms);
    if (!plat_detail::enter(timer.pair.state)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Saturated: the longest delay and period Windows can take, never a
    // value that wraps negative (a negative period fails, a positive due
    // time is absolute).
    constexpr uint64_t kLongestDelay = uint64_t{INT64_MAX};
    constexpr uint32_t kLongestPeriod = uint32_t{LONG_MAX};
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(
        first_delay_100ns < kLongestDelay ? first_delay_100ns : kLongestDelay);
    const LONG period = static_cast<LONG>(
        period_ms < kLongestPeriod ? period_ms : kLongestPeriod);
    bool ok = SetWaitableTimer(timer.pair.object, &due, period, nullptr,
                               nullptr, FALSE) != 0;
    leave_pair(timer.pair);
    return ok;
}

bool plat_timer_wait(plat_timer *timer)
{
    return wait_pair(fields(timer).pair);
}

void plat_timer_close(plat_timer *timer) { close_pair(fields(timer).pair); }

plat_detail::timer_arming &plat_detail::arming_of(const plat_timer *timer)
{
    // Read through std::atomic_ref, which needs a mutable reference.
    return fields(const_cast<plat_timer *>(timer)).arming;
}

// Every thread runs at normal priority here: a real-time request is not
// acted on.
bool plat_thread_start(plat_thread *object, int (*body)(), plat_priority)
{
    thread_fields &thread = fields(object);
    thread.body = body;
    thread.module = reference_module_of(body);
    DWORD id = 0;
    thread.handle =
        CreateThread(nullptr, 0, thread_trampoline, &thread, 0, &id);
    if (thread.handle == nullptr && thread.module) {
        const DWORD error = GetLastError();
        FreeLibrary(thread.module);
        SetLastError(error);
    }
    return thread.handle != nullptr;
}

void plat_thread_join(plat_thread *thread)
{
    WaitForSingleObject(fields(thread).handle, INFINITE);
}

int plat_thread_close(plat_thread *object)
{
    thread_fields &thread = fields(object);
    int result = CloseHandle(thread.handle);
    thread.handle = nullptr;
    return result;
}

void plat_thread_yield() { Sleep(0); }

// The loader lock is held while a library unloads: waiting there for a
// thread deadlocks. A thread keeps its own library loaded instead.
bool plat_unload_may_stop_threads() { return false; }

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

const char *plat_library_suffix() { return ".dll"; }

// A name with a folder is left to CreateProcessA, which adds ".exe" itself;
// a bare one is found on PATH first, so that the folders CreateProcessA
// searches before PATH are not searched.
int plat_spawn(const char *const argv[])
{
    if (!argv || !argv[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    char program[MAX_PATH];
    const char *application = nullptr;
    if (!names_a_folder(argv[0])) {
        if (!find_on_path(argv[0], program, sizeof program))
            return -1;
        application = program;
    }
    // The longest command line CreateProcessA takes.
    char line[32768];
    if (!plat_detail::build_command_line(argv, line, sizeof line)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The child inherits the standard handles, as under std::system.
    if (!CreateProcessA(application, line, nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

bool plat_current_folder(char *buffer, size_t size)
{
    if (size == 0 || size > MAXDWORD)
        return false;
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    return length != 0 && length < size;
}

// The module path names the file the program was started from; a link to
// it resolves through the file's final path.
bool plat_executable_path(char *buffer, size_t size)
{
    if (size == 0 || size > MAXDWORD)
        return false;
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    if (length == 0 || length >= size)
        return false;
    HANDLE file = CreateFileA(
        buffer, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    char final_path[MAX_PATH * 4];
    const DWORD final_length = GetFinalPathNameByHandleA(
        file, final_path, sizeof final_path, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (final_length == 0 || final_length >= sizeof final_path)
        return true;
    // A final path starts with \\?\; one on a share (\\?\UNC\) keeps
    // the module path, which names the share in the usual form.
    if (std::strncmp(final_path, "\\\\?\\", 4) != 0 ||
        std::strncmp(final_path, "\\\\?\\UNC\\", 8) == 0)
        return true;
    const char *path = final_path + 4;
    const size_t path_length = std::strlen(path);
    if (path_length >= size)
        return true;
    std::memcpy(buffer, path, path_length + 1);
    return true;
}

// No sharing: a second open of the file fails while this handle is open.
plat_file_lock plat_lock_file(const char *path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kPlatNoFileLock;
    return reinterpret_cast<plat_file_lock>(file);
}

void plat_unlock_file(plat_file_lock lock)
{
    if (lock != kPlatNoFileLock)
        CloseHandle(reinterpret_cast<HANDLE>(lock));
}

void plat_ignore_hangup() {}

int plat_hangup_signal() { return 0; }

bool plat_is_terminal(FILE *stream) { return _isatty(_fileno(stream)) != 0; }
