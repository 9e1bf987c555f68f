// The few OS services the runtime and the host need, behind one API.
// Backends: linux.cpp (futexes, pthreads) and win32.cpp
// (semaphores, waitable timers, threads and critical sections of Win32).
//
// Objects live in storage owned by the caller (static storage in the
// runtime). Closing a semaphore or a timer makes a wait in progress and every
// later wait on it fail at once; the OS resources behind it are released only
// when no thread is using them any more, so no call ever reaches an OS handle
// that has been closed or reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The objects below are storage only: each backend keeps its own fields in
// it and checks at compile time that they fit. Zeroed storage is an object
// that was never created, which is what static storage starts as.

// Counting semaphore with a maximum count of 1.
struct plat_semaphore {
    alignas(8) unsigned char storage[32] = {};
};

// Auto-resetting periodic timer.
struct plat_timer {
    alignas(8) unsigned char storage[64] = {};
};

struct plat_thread {
    alignas(8) unsigned char storage[32] = {};
};

// Mutual exclusion lock, held only for a few instructions.
struct plat_lock {
    alignas(8) unsigned char storage[64];
};

// How a thread is scheduled. realtime is granted where the backend and the
// process allow it; elsewhere the thread silently runs at normal priority.
enum class plat_priority { normal, realtime };

// Error number of the last failed platform call on this thread.
int plat_last_error();

bool plat_sem_create(plat_semaphore *sem, int initial_count);
// Takes the count without waiting; false when none was there.
bool plat_sem_try_take(plat_semaphore *sem);
// Waits without limit for the count; false when the semaphore is closed.
bool plat_sem_wait(plat_semaphore *sem);
// Adds one count; false (and no change) when the count is already 1.
bool plat_sem_release(plat_semaphore *sem);
void plat_sem_close(plat_semaphore *sem);

// Raises the system timer resolution to 1 ms for the process's life.
void plat_timer_resolution_1ms();
bool plat_timer_create(plat_timer *timer);
// (Re)arms: first expiry after first_delay_100ns, then every period_ms.
// Expiries no one waited for merge into one pending wake.
bool plat_timer_set(plat_timer *timer, uint64_t first_delay_100ns,
                    uint32_t period_ms);
// Waits for the next expiry; false when the timer is closed.
bool plat_timer_wait(plat_timer *timer);
void plat_timer_close(plat_timer *timer);

// Starts a thread on body at the given priority. Where a library cannot
// wait for its threads while it unloads (see below), a thread whose body
// lives in a library keeps that library loaded until the thread ends.
bool plat_thread_start(plat_thread *thread, int (*body)(),
                       plat_priority priority);
// Whether a library's unload hook may stop its threads and wait for them
// (true on Linux; false on Windows, whose loader lock forbids waiting).
bool plat_unload_may_stop_threads();
void plat_thread_join(plat_thread *thread);
// Releases the thread's handle; non-zero on success.
int plat_thread_close(plat_thread *thread);
void plat_thread_yield();

void plat_lock_init(plat_lock *lock);
void plat_lock_enter(plat_lock *lock);
void plat_lock_leave(plat_lock *lock);
void plat_lock_destroy(plat_lock *lock);

// Wall clock: seconds since 1970 UTC and whole milliseconds.
void plat_wall_clock(int32_t *seconds, uint16_t *milliseconds);
// Test seam: while a source is installed (none in normal use; null removes
// it), plat_wall_clock reads it instead of the OS clock.
using plat_wall_clock_source = void (*)(int32_t *seconds,
                                        uint16_t *milliseconds);
void plat_set_wall_clock_source(plat_wall_clock_source source);
// Test seam: the arguments of the last plat_timer_set on the timer, whether
// it succeeded or not (zero before the first).
void plat_timer_last_arming(const plat_timer *timer,
                            uint64_t *first_delay_100ns, uint32_t *period_ms);
// Monotonic clock in nanoseconds (for hosts and benchmarks).
int64_t plat_monotonic_ns();
void plat_sleep_ms(uint32_t milliseconds);

// One interlocked 32-bit compare-and-exchange; returns the previous value.
int32_t plat_compare_exchange32(volatile int32_t *target, int32_t compared,
                                int32_t exchange);

// Moves the file from to the name to, replacing a file of that name in one
// step (on Windows written through to the disk before it returns). False,
// and nothing changed, when from does not exist.
bool plat_replace_file(const char *from, const char *to);

// Files written to survive a power cut: created empty, written whole,
// flushed to the disk, then moved into place with plat_replace_file and
// the folder flushed. Handles are the backend's (a descriptor, a HANDLE).
using plat_file = intptr_t;
constexpr plat_file kPlatNoFile = -1;
// Creates the file empty for writing, truncating one of that name.
plat_file plat_file_create(const char *path);
// Writes all size bytes at the current position; false when not all went.
bool plat_file_write(plat_file file, const void *data, size_t size);
// Returns once the file's data is on the disk (fsync, FlushFileBuffers).
bool plat_file_sync(plat_file file);
void plat_file_close(plat_file file);
// Returns once the folder's entries (new names, renames) are on the disk;
// true at once where renames are written through already (Windows).
bool plat_folder_sync(const char *folder);
// Opens an existing file for binary reading without ever blocking: null
// unless it is a regular file (not a FIFO, a device, a folder).
std::FILE *plat_open_regular_file(const char *path);

// Test seam: while an observer is installed (none in normal use; null
// removes it), every call above that changes a file or a folder reports
// itself to it after the system call returned, on the calling thread.
enum class plat_file_call { create, write, sync, close, replace, folder_sync };
struct plat_file_event {
    plat_file_call call;
    plat_file file;   // create (the new handle), write, sync, close
    const char *path; // create, replace (from), folder_sync
    const char *to;   // replace
    const void *data; // write
    size_t size;      // write
    bool succeeded;
};
using plat_file_observer = void (*)(const plat_file_event *event);
void plat_set_file_observer(plat_file_observer observer);

// Runs the program argv[0] (looked up on PATH unless the name holds a
// folder) with the null-terminated arguments argv, no shell between, and
// waits for it to end. Returns its exit status (128 + the signal's number
// when a signal ended it), or -1 when it could not be started (not found,
// not a program).
int plat_spawn(const char *const argv[]);

// Dynamic loading, for hosts.
void *plat_library_open(const char *path);
void *plat_library_symbol(void *library, const char *name);
void plat_library_close(void *library);
// Text of the last loading error (static storage).
const char *plat_library_error();
// File name suffix of a shared library: ".so" or ".dll".
const char *plat_library_suffix();

// The folder current now, as a full path without a trailing separator
// (except for a root). False when it cannot be read or does not fit in
// size bytes with its terminating NUL.
bool plat_current_folder(char *buffer, size_t size);

// The full path of the running program's file, with symbolic links
// resolved where the OS says where the file lies (/proc/self/exe on Linux,
// the module path on Windows). False when it cannot be read or does not fit
// in size bytes with its terminating NUL.
bool plat_executable_path(char *buffer, size_t size);

// An exclusive lock on a file, held until plat_unlock_file or the end of
// the process; kPlatNoFileLock when there is none.
using plat_file_lock = intptr_t;
constexpr plat_file_lock kPlatNoFileLock = -1;
// Takes the lock without waiting, creating the file if it is missing.
// kPlatNoFileLock when another holder has it (also one in this process)
// or the file cannot be opened; programs started later do not inherit it.
plat_file_lock plat_lock_file(const char *path);
void plat_unlock_file(plat_file_lock lock);

// A hang-up of the terminal (SIGHUP) leaves the process running; nothing
// to do where there is no such signal.
void plat_ignore_hangup();
// The number of the hang-up signal, 0 where there is none.
int plat_hangup_signal();

// True when the stream is a terminal (a progress line is shown there).
bool plat_is_terminal(FILE *stream);
