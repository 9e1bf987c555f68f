// Linux backend: futex semaphores, futex timers that sleep until the next
// due time as cyclictest does, pthreads.
#include "backend_storage.h"
#include "platform.h"
#include "shared_lifetime.h"
#include "test_seams.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The semaphore holds no OS resource: a futex word, and the number of
// threads inside a wait, so that a release enters the kernel only when
// someone may be asleep on the word.
struct semaphore_fields {
    uint32_t word;
    uint32_t waiters;
};

// The timer holds no OS resource. Users are counted in state
// (shared_lifetime.h), which also marks the timer closed. next_due is the
// absolute monotonic time of the first expiry not yet served (0 while the
// timer was never armed), period_ns the schedule's step (0: one expiry
// only). sequence guards both against arming like a sequence lock (odd
// while an arming or a close changes them) and is the futex word waits
// sleep on; every change of it is followed by a wake. A wait serves
// expiries by a compare-and-exchange on next_due alone, so the PLC thread
// never waits for a lock that a host thread holds.
struct timer_fields {
    uint32_t state;
    uint32_t sequence;
    int64_t next_due;
    int64_t period_ns;
    plat_detail::timer_arming arming;
};

struct thread_fields {
    pthread_t id;
    int (*body)();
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

// Semaphore word: bit 0 the count, bit 1 open, the rest a generation that
// tells waiters of an earlier life of the object that it was closed.
constexpr uint32_t kCount = 1;
constexpr uint32_t kSemOpen = 2;
constexpr uint32_t kGeneration = 4;

thread_local int last_error = 0;

void futex_wait(uint32_t *word, uint32_t expected)
{
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake(uint32_t *word, int count)
{
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Sleeps on the word while it still holds seen, counted as a waiter. The
// count goes up before the kernel compares the word, and a release changes
// the word before it reads the count (both sequentially consistent): so
// either this wait sees the released count and does not sleep, or the
// release sees the waiter and wakes it.
void sleep_counted(semaphore_fields &sem, uint32_t seen)
{
    std::atomic_ref waiters{sem.waiters};
    waiters.fetch_add(1, std::memory_order_seq_cst);
    futex_wait(&sem.word, seen);
    waiters.fetch_sub(1, std::memory_order_relaxed);
}

void wake_waiters(semaphore_fields &sem, int count)
{
    if (std::atomic_ref{sem.waiters}.load(std::memory_order_seq_cst) != 0)
        futex_wake(&sem.word, count);
}

void timer_leave(timer_fields &timer)
{
    if (plat_detail::leave(timer.state))
        plat_detail::released(timer.state);
}

bool timer_closed(timer_fields &timer)
{
    return !(std::atomic_ref{timer.state}.load(std::memory_order_acquire) &
             plat_detail::kOpen);
}

int64_t monotonic_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Takes the schedule for a change: makes the sequence odd; returns the
// even value it had. Sleeps while another change is in progress, so a
// thread of higher priority never spins on one it has preempted.
uint32_t lock_schedule(timer_fields &timer)
{
    std::atomic_ref sequence{timer.sequence};
    uint32_t seen = sequence.load(std::memory_order_relaxed);
    for (;;) {
        if (seen & 1) {
            futex_wait(&timer.sequence, seen);
            seen = sequence.load(std::memory_order_relaxed);
        } else if (sequence.compare_exchange_weak(seen, seen + 1,
                                                  std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
            return seen;
        }
    }
}

// Ends a change and wakes every wait, and any thread waiting to change.
void unlock_schedule(timer_fields &timer, uint32_t locked_at)
{
    std::atomic_ref{timer.sequence}.store(locked_at + 2,
                                          std::memory_order_release);
    futex_wake(&timer.sequence, INT_MAX);
}

struct schedule {
    uint32_t sequence;
    int64_t next_due;
    int64_t period_ns;
};

// A consistent reading of the schedule: none while a change is in progress
// (false then, after sleeping until it ends) or came between.
bool read_schedule(timer_fields &timer, schedule *seen)
{
    std::atomic_ref sequence{timer.sequence};
    const uint32_t before = sequence.load(std::memory_order_acquire);
    if (before & 1) {
        futex_wait(&timer.sequence, before);
        return false;
    }
    // Acquire: a value of a change in progress brings its odd sequence
    // along, and the check below sees it.
    *seen = {before,
             std::atomic_ref{timer.next_due}.load(std::memory_order_acquire),
             std::atomic_ref{timer.period_ns}.load(std::memory_order_acquire)};
    return sequence.load(std::memory_order_relaxed) == before;
}

// Serves every expiry due by now at once (they merge into this one wake):
// the next one due becomes the first after now. False when nothing was due,
// or when another wait served it or an arming replaced it first.
bool serve_due(timer_fields &timer, const schedule &seen, int64_t now)
{
    if (seen.next_due == 0 || seen.next_due > now)
        return false;
    int64_t due = seen.next_due;
    const int64_t next =
        seen.period_ns > 0
            ? due + ((now - due) / seen.period_ns + 1) * seen.period_ns
            : INT64_MAX;
    return std::atomic_ref{timer.next_due}.compare_exchange_strong(
        due, next, std::memory_order_acq_rel, std::memory_order_relaxed);
}

// Sleeps until due (none, or nothing more to come: until woken), or until
// the sequence leaves seen.
void sleep_until(timer_fields &timer, uint32_t seen, int64_t due)
{
    if (due == 0 || due == INT64_MAX) {
        futex_wait(&timer.sequence, seen);
        return;
    }
    timespec until{static_cast<time_t>(due / 1000000000),
                   static_cast<long>(due % 1000000000)};
    syscall(SYS_futex, &timer.sequence, FUTEX_WAIT_BITSET_PRIVATE, seen, &until,
            nullptr, FUTEX_BITSET_MATCH_ANY);
}

// The due time first_delay_100ns after now, saturated: a delay beyond the
// clock's range is never due (INT64_MAX), never one that wrapped into the
// past. Never 0, which stands for a timer not armed.
int64_t due_after(int64_t now, uint64_t first_delay_100ns)
{
    constexpr uint64_t kLongest = uint64_t{INT64_MAX} / 100u;
    if (first_delay_100ns > kLongest)
        return INT64_MAX;
    const int64_t delay_ns = static_cast<int64_t>(first_delay_100ns * 100u);
    if (now > INT64_MAX - delay_ns)
        return INT64_MAX;
    return now + delay_ns > 0 ? now + delay_ns : 1;
}

void *thread_trampoline(void *arg)
{
    static_cast<thread_fields *>(arg)->body();
    return nullptr;
}

bool start_realtime(pthread_t *id, thread_fields *thread)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    sched_param param{};
    param.sched_priority = 40;
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    pthread_attr_setschedparam(&attr, &param);
    int rc = pthread_create(id, &attr, thread_trampoline, thread);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

} // namespace

int plat_last_error() { return last_error; }

bool plat_sem_create(plat_semaphore *sem, int initial_count)
{
    uint32_t &word = fields(sem).word;
    std::atomic_ref shared{word};
    uint32_t old = shared.load(std::memory_order_acquire);
    uint32_t next = (old & ~(kCount | kSemOpen)) + kGeneration;
    next |= kSemOpen | (initial_count > 0 ? kCount : 0);
    shared.store(next, std::memory_order_release);
    futex_wake(&word, INT_MAX);
    return true;
}

bool plat_sem_try_take(plat_semaphore *sem)
{
    std::atomic_ref shared{fields(sem).word};
    uint32_t seen = shared.load(std::memory_order_acquire);
    while ((seen & kSemOpen) && (seen & kCount)) {
        if (shared.compare_exchange_weak(seen, seen & ~kCount,
                                         std::memory_order_acq_rel))
            return true;
    }
    return false;
}

bool plat_sem_wait(plat_semaphore *object)
{
    semaphore_fields &sem = fields(object);
    std::atomic_ref shared{sem.word};
    uint32_t seen = shared.load(std::memory_order_acquire);
    if (!(seen & kSemOpen))
        return false;
    const uint32_t generation = seen / kGeneration;
    for (;;) {
        if (seen / kGeneration != generation)
            return false;
        // A count released before the close still goes to a wait that was
        // already in progress, as a kernel semaphore hands it over.
        if (seen & kCount) {
            if (shared.compare_exchange_weak(seen, seen & ~kCount,
                                             std::memory_order_acq_rel))
                return true;
            continue;
        }
        if (!(seen & kSemOpen))
            return false;
        sleep_counted(sem, seen);
        seen = shared.load(std::memory_order_acquire);
    }
}

// No system call unless a thread is inside a wait.
bool plat_sem_release(plat_semaphore *object)
{
    semaphore_fields &sem = fields(object);
    std::atomic_ref shared{sem.word};
    uint32_t seen = shared.load(std::memory_order_relaxed);
    while ((seen & kSemOpen) && !(seen & kCount)) {
        if (shared.compare_exchange_weak(seen, seen | kCount,
                                         std::memory_order_seq_cst,
                                         std::memory_order_relaxed)) {
            wake_waiters(sem, 1);
            return true;
        }
    }
    return false;
}

void plat_sem_close(plat_semaphore *sem)
{
    uint32_t &word = fields(sem).word;
    std::atomic_ref{word}.fetch_and(~kSemOpen, std::memory_order_acq_rel);
    futex_wake(&word, INT_MAX);
}

void plat_timer_resolution_1ms() {}

bool plat_timer_create(plat_timer *object)
{
    timer_fields &timer = fields(object);
    plat_detail::wait_until_released(timer.state);
    const uint32_t locked_at = lock_schedule(timer);
    std::atomic_ref{timer.next_due}.store(0, std::memory_order_release);
    std::atomic_ref{timer.period_ns}.store(0, std::memory_order_release);
    unlock_schedule(timer, locked_at);
    plat_detail::opened(timer.state);
    return true;
}

// Absolute schedule on the monotonic clock: expiry k is due at
// start + (k - 1) * period, so periods never drift.
bool plat_timer_set(plat_timer *object, uint64_t first_delay_100ns,
                    uint32_t period_ms)
{
    timer_fields &timer = fields(object);
    plat_detail::record_arming(timer.arming, first_delay_100ns, period_ms);
    if (!plat_detail::enter(timer.state)) {
        last_error = EBADF;
        return false;
    }
    const uint32_t locked_at = lock_schedule(timer);
    std::atomic_ref{timer.next_due}.store(
        due_after(monotonic_now(), first_delay_100ns),
        std::memory_order_release);
    std::atomic_ref{timer.period_ns}.store(int64_t{period_ms} * 1000000,
                                           std::memory_order_release);
    unlock_schedule(timer, locked_at);
    timer_leave(timer);
    return true;
}

bool plat_timer_wait(plat_timer *object)
{
    timer_fields &timer = fields(object);
    if (!plat_detail::enter(timer.state))
        return false;
    bool expired = false;
    for (;;) {
        schedule seen{};
        if (!read_schedule(timer, &seen))
            continue;
        // After the reading: a close that changed the sequence before it
        // is seen here, one after it ends the sleep below.
        if (timer_closed(timer))
            break;
        const int64_t now = monotonic_now();
        if (serve_due(timer, seen, now)) {
            expired = true;
            break;
        }
        // Due already, but served or replaced meanwhile: look again.
        if (seen.next_due != 0 && seen.next_due <= now)
            continue;
        sleep_until(timer, seen.sequence, seen.next_due);
    }
    timer_leave(timer);
    return expired;
}

void plat_timer_close(plat_timer *object)
{
    timer_fields &timer = fields(object);
    if (!plat_detail::enter(timer.state))
        return;
    plat_detail::shut(timer.state);
    // A change of the sequence, so that no wait goes to sleep on the old
    // one, and a wake for those asleep.
    unlock_schedule(timer, lock_schedule(timer));
    timer_leave(timer);
}

plat_detail::timer_arming &plat_detail::arming_of(const plat_timer *timer)
{
    // Read through std::atomic_ref, which needs a mutable reference.
    return fields(const_cast<plat_timer *>(timer)).arming;
}

// A real-time request that the process may not have falls back to normal
// priority, silently.
bool plat_thread_start(plat_thread *object, int (*body)(),
                       plat_priority priority)
{
    thread_fields &thread = fields(object);
    thread.body = body;
    pthread_t id;
    if (priority != plat_priority::realtime || !start_realtime(&id, &thread)) {
        int rc = pthread_create(&id, nullptr, thread_trampoline, &thread);
        if (rc != 0) {
            last_error = rc;
            return false;
        }
    }
    thread.id = id;
    return true;
}

void plat_thread_join(plat_thread *thread)
{
    pthread_join(fields(thread).id, nullptr);
}

int plat_thread_close(plat_thread *object)
{
    thread_fields &thread = fields(object);
    int was_open = thread.id != pthread_t{};
    thread.id = pthread_t{};
    return was_open;
}

// A library's unload hook runs outside any loader lock: it may stop and
// join the threads running the library's code.
bool plat_unload_may_stop_threads() { return true; }

void plat_thread_yield() { sched_yield(); }

static_assert(sizeof(pthread_mutex_t) <= sizeof(plat_lock::storage));

static pthread_mutex_t *as_mutex(plat_lock *lock)
{
    return reinterpret_cast<pthread_mutex_t *>(lock->storage);
}

void plat_lock_init(plat_lock *lock)
{
    pthread_mutex_init(as_mutex(lock), nullptr);
}
void plat_lock_enter(plat_lock *lock) { pthread_mutex_lock(as_mutex(lock)); }
void plat_lock_leave(plat_lock *lock) { pthread_mutex_unlock(as_mutex(lock)); }
void plat_lock_destroy(plat_lock *lock)
{
    pthread_mutex_destroy(as_mutex(lock));
}

void plat_wall_clock(int32_t *seconds, uint16_t *milliseconds)
{
    if (plat_wall_clock_source source = plat_detail::wall_clock_source()) {
        source(seconds, milliseconds);
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *seconds = static_cast<int32_t>(now.tv_sec);
    *milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

int64_t plat_monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void plat_sleep_ms(uint32_t milliseconds)
{
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

int32_t plat_compare_exchange32(volatile int32_t *target, int32_t compared,
                                int32_t exchange)
{
    __atomic_compare_exchange_n(target, &compared, exchange, false,
                                __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return compared;
}

void *plat_library_open(const char *path)
{
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
void *plat_library_symbol(void *library, const char *name)
{
    return dlsym(library, name);
}
void plat_library_close(void *library) { dlclose(library); }

const char *plat_library_error()
{
    const char *text = dlerror();
    return text ? text : "unknown error";
}

const char *plat_library_suffix() { return ".so"; }

// posix_spawnp looks the program up on PATH and reports one it cannot run
// as its own error, so no shell stands between.
int plat_spawn(const char *const argv[])
{
    if (!argv || !argv[0]) {
        last_error = EINVAL;
        return -1;
    }
    pid_t child = 0;
    int rc = posix_spawnp(&child, argv[0], nullptr, nullptr,
                          const_cast<char *const *>(argv), environ);
    if (rc != 0) {
        last_error = rc;
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            last_error = errno;
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool plat_current_folder(char *buffer, size_t size)
{
    if (getcwd(buffer, size) != nullptr)
        return true;
    last_error = errno;
    return false;
}

bool plat_executable_path(char *buffer, size_t size)
{
    if (size == 0)
        return false;
    const ssize_t length = readlink("/proc/self/exe", buffer, size);
    if (length < 0) {
        last_error = errno;
        return false;
    }
    if (static_cast<size_t>(length) >= size) {
        last_error = ENAMETOOLONG;
        return false;
    }
    buffer[length] = '\0';
    return true;
}

plat_file_lock plat_lock_file(const char *path)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        last_error = errno;
        return kPlatNoFileLock;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        last_error = errno;
        close(fd);
        return kPlatNoFileLock;
    }
    return fd;
}

void plat_unlock_file(plat_file_lock lock)
{
    if (lock != kPlatNoFileLock)
        close(static_cast<int>(lock));
}

void plat_ignore_hangup() { std::signal(SIGHUP, SIG_IGN); }

int plat_hangup_signal() { return SIGHUP; }

bool plat_is_terminal(FILE *stream) { return isatty(fileno(stream)) == 1; }
