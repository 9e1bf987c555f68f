// The platform layer's own guarantees, which the stop sequence and the
// debugger rely on: semaphores of maximum count 1, and closing that ends
// waits at once. And running a program with its arguments passed as they
// are, which the host's PNG step relies on.
#include "platform.h"

#include <gtest/gtest.h>

#include "plc_test.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string contents_of(const char *name)
{
    std::ifstream in(name);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The retain save moves the last file to the backup name this way.
TEST(platform_files, replace_moves_over_an_older_file_and_needs_a_source)
{
    qxtest::scoped_work_dir dir;
    std::ofstream("new") << "new";
    std::ofstream("old") << "old";
    EXPECT_TRUE(plat_replace_file("new", "old"));
    EXPECT_EQ(contents_of("old"), "new");
    EXPECT_FALSE(std::filesystem::exists("new"));

    EXPECT_FALSE(plat_replace_file("new", "old")) << "nothing to move";
    EXPECT_EQ(contents_of("old"), "new") << "the older file stays";

    std::ofstream("fresh") << "fresh";
    EXPECT_TRUE(plat_replace_file("fresh", "unused"));
    EXPECT_EQ(contents_of("unused"), "fresh");
}

// The retain files are resolved against it at start.
TEST(platform_files, current_folder_is_the_full_path_and_must_fit)
{
    qxtest::scoped_work_dir dir;
    char folder[1024];
    ASSERT_TRUE(plat_current_folder(folder, sizeof folder));
    EXPECT_TRUE(std::filesystem::equivalent(folder, dir.path()));
    EXPECT_TRUE(std::filesystem::path(folder).is_absolute());
    char tiny[3];
    EXPECT_FALSE(plat_current_folder(tiny, sizeof tiny));
}

// The host finds its libraries beside its own program file.
TEST(platform_files, the_executable_path_names_the_running_program)
{
    char path[4096];
    ASSERT_TRUE(plat_executable_path(path, sizeof path));
    const std::filesystem::path program(path);
    EXPECT_TRUE(program.is_absolute()) << path;
    EXPECT_EQ(program.stem(), "quabrix_tests") << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(program)) << path;
    char tiny[3];
    EXPECT_FALSE(plat_executable_path(tiny, sizeof tiny));
}

// A service holds one on each folder it runs a program in.
TEST(platform_files, a_file_lock_is_exclusive_until_released)
{
    qxtest::scoped_work_dir dir;
    const plat_file_lock first = plat_lock_file("folder.lock");
    ASSERT_NE(first, kPlatNoFileLock);
    EXPECT_TRUE(std::filesystem::exists("folder.lock")) << "created";
    EXPECT_EQ(plat_lock_file("folder.lock"), kPlatNoFileLock)
        << "a second holder is refused, also in the same process";
    plat_unlock_file(first);
    const plat_file_lock again = plat_lock_file("folder.lock");
    EXPECT_NE(again, kPlatNoFileLock) << "free once released";
    plat_unlock_file(again);
    EXPECT_EQ(plat_lock_file("no/such/folder/x.lock"), kPlatNoFileLock);
}

TEST(platform_semaphore, holds_at_most_one_count)
{
    static plat_semaphore sem;
    ASSERT_TRUE(plat_sem_create(&sem, 1));
    EXPECT_TRUE(plat_sem_try_take(&sem));
    EXPECT_FALSE(plat_sem_try_take(&sem));
    EXPECT_TRUE(plat_sem_release(&sem));
    EXPECT_FALSE(plat_sem_release(&sem)) << "a release at count 1 fails";
    EXPECT_TRUE(plat_sem_wait(&sem));
    EXPECT_FALSE(plat_sem_try_take(&sem)) << "the failed release added nothing";
    plat_sem_close(&sem);
}

TEST(platform_semaphore, close_ends_a_wait_in_progress_and_every_later_one)
{
    static plat_semaphore sem;
    ASSERT_TRUE(plat_sem_create(&sem, 0));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = plat_sem_wait(&sem) ? 1 : 0; });
    plat_sleep_ms(20);
    EXPECT_EQ(result.load(), -1) << "nothing to take yet";
    plat_sem_close(&sem);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(plat_sem_wait(&sem));
    EXPECT_FALSE(plat_sem_try_take(&sem));
    EXPECT_FALSE(plat_sem_release(&sem));
}

// The stop sequence releases the debugger's wait semaphore and closes it
// right after: a host already waiting must get that count.
TEST(platform_semaphore,
     a_count_released_before_close_goes_to_the_wait_in_progress)
{
    static plat_semaphore sem;
    ASSERT_TRUE(plat_sem_create(&sem, 0));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = plat_sem_wait(&sem) ? 1 : 0; });
    plat_sleep_ms(20);
    EXPECT_TRUE(plat_sem_release(&sem));
    plat_sem_close(&sem);
    waiter.join();
    EXPECT_EQ(result.load(), 1);

    ASSERT_TRUE(plat_sem_create(&sem, 0));
    EXPECT_TRUE(plat_sem_release(&sem));
    plat_sem_close(&sem);
    EXPECT_FALSE(plat_sem_wait(&sem)) << "a later wait fails, count or not";
}

TEST(platform_semaphore, release_wakes_one_waiter_and_reopening_works)
{
    static plat_semaphore sem;
    for (int life = 0; life < 2; ++life) {
        ASSERT_TRUE(plat_sem_create(&sem, 0));
        std::atomic<bool> woke{false};
        std::thread waiter([&] { woke = plat_sem_wait(&sem); });
        EXPECT_TRUE(plat_sem_release(&sem));
        waiter.join();
        EXPECT_TRUE(woke.load()) << "life " << life;
        plat_sem_close(&sem);
    }
}

// Releases while no one waits must leave the count for a later wait, and
// releases while threads sleep must wake them: every count handed out here
// reaches a waiter, or a lost wake-up leaves the releaser spinning on a
// full semaphore for ever.
TEST(platform_semaphore, every_count_reaches_a_waiter_asleep_or_not)
{
    static plat_semaphore sem;
    ASSERT_TRUE(plat_sem_create(&sem, 0));
    constexpr int kWaiters = 3, kEach = 2000;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaiters; ++w)
        waiters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                taken += plat_sem_wait(&sem) ? 1 : 0;
        });
    for (int i = 0; i < kWaiters * kEach; ++i) {
        while (!plat_sem_release(&sem))
            plat_thread_yield();
        if (i % 64 == 0)
            plat_sleep_ms(0); // now and then let the waiters fall asleep
    }
    for (std::thread &waiter : waiters)
        waiter.join();
    EXPECT_EQ(taken.load(), kWaiters * kEach);
    EXPECT_FALSE(plat_sem_try_take(&sem)) << "no count left over";
    plat_sem_close(&sem);
}

TEST(platform_timer, expires_periodically_until_closed)
{
    static plat_timer timer;
    ASSERT_TRUE(plat_timer_create(&timer));
    ASSERT_TRUE(plat_timer_set(&timer, 10000, 1)); // 1 ms, then every 1 ms
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(plat_timer_wait(&timer)) << i;
    plat_timer_close(&timer);
    EXPECT_FALSE(plat_timer_wait(&timer));
    EXPECT_FALSE(plat_timer_set(&timer, 10000, 1));
}

// Expiries that passed while nobody waited make one wake between them, and
// the schedule stays where it was: the next wait sleeps until its due time
// instead of returning once for each expiry missed.
TEST(platform_timer, missed_expiries_merge_into_one_wake)
{
    constexpr int64_t kFirstNs = 500000, kPeriodNs = 10000000;
    static plat_timer timer;
    ASSERT_TRUE(plat_timer_create(&timer));
    const int64_t armed = plat_monotonic_ns();
    ASSERT_TRUE(plat_timer_set(&timer, 5000, 10)); // 0.5 ms, then every 10
    plat_sleep_ms(55);                             // about six expiries pass
    EXPECT_TRUE(plat_timer_wait(&timer));
    const int64_t before = plat_monotonic_ns();
    EXPECT_TRUE(plat_timer_wait(&timer));
    // The second wait ends at the first expiry due after the first one
    // returned, however late a loaded machine woke this thread; ending
    // earlier means a missed expiry was served on its own.
    const int64_t periods = (before - armed - kFirstNs) / kPeriodNs + 1;
    const int64_t next_due = armed + kFirstNs + periods * kPeriodNs;
    EXPECT_GE(plat_monotonic_ns(), next_due - 1000000);
    plat_timer_close(&timer);
}

TEST(platform_timer, close_ends_a_wait_in_progress)
{
    static plat_timer timer;
    ASSERT_TRUE(plat_timer_create(&timer));
    ASSERT_TRUE(plat_timer_set(&timer, 36000000000ull, 3600000)); // an hour
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = plat_timer_wait(&timer) ? 1 : 0; });
    plat_sleep_ms(20);
    plat_timer_close(&timer);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

// Closing wakes every wait in progress, and a re-arm that overlaps the
// close cannot put the timer back to sleep under them.
TEST(platform_timer, close_ends_every_wait_even_while_another_thread_rearms)
{
    static plat_timer timer;
    ASSERT_TRUE(plat_timer_create(&timer));
    ASSERT_TRUE(plat_timer_set(&timer, 36000000000ull, 3600000)); // an hour
    std::atomic<int> ended{0}, expired{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < 2; ++w)
        waiters.emplace_back([&] {
            expired += plat_timer_wait(&timer) ? 1 : 0;
            ++ended;
        });
    std::thread rearmer([&] {
        while (plat_timer_set(&timer, 36000000000ull, 3600000)) {
        }
    });
    plat_sleep_ms(20);
    EXPECT_EQ(ended.load(), 0) << "nothing expired yet";
    plat_timer_close(&timer);
    rearmer.join();
    for (std::thread &waiter : waiters)
        waiter.join();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_EQ(expired.load(), 0);
    EXPECT_FALSE(plat_timer_wait(&timer));
}

TEST(platform_timer, rearming_from_another_thread_takes_effect_at_once)
{
    static plat_timer timer;
    ASSERT_TRUE(plat_timer_create(&timer));
    ASSERT_TRUE(plat_timer_set(&timer, 36000000000ull, 3600000));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = plat_timer_wait(&timer) ? 1 : 0; });
    plat_sleep_ms(20);
    ASSERT_TRUE(plat_timer_set(&timer, 0, 1000)); // due at once
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    plat_timer_close(&timer);
}

// The probe writes the arguments after its first two into the file named
// first, each ended by a NUL, and exits with the status given second.
constexpr const char *kProbe = QX_TEST_SPAWN_PROBE;

std::vector<std::string> arguments_the_probe_wrote(const char *file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

TEST(platform_spawn, returns_the_exit_status)
{
    qxtest::scoped_work_dir dir;
    for (const char *status : {"0", "3", "255"}) {
        const char *const argv[] = {kProbe, "arguments", status, nullptr};
        EXPECT_EQ(plat_spawn(argv), std::atoi(status)) << status;
    }
}

// No shell and no quoting on the caller's side: blanks, quotes, backslashes
// (which Windows command lines escape only before a quote) and shell syntax
// all arrive as they were sent, and an empty argument stays one.
TEST(platform_spawn, hands_every_argument_over_as_it_is)
{
    qxtest::scoped_work_dir dir;
    const std::vector<std::string> sent = {
        "plain",
        "two words",
        "",
        "say \"hi\"",
        "\"",
        "ends in a backslash\\",
        "C:\\a\\b c",
        "two backslashes\\\\\" and a quote",
        "tab\tnewline\n",
        "$HOME %PATH% `x` 'y' | & ; >z",
    };
    std::vector<const char *> argv = {kProbe, "arguments", "0"};
    for (const std::string &argument : sent)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    ASSERT_EQ(plat_spawn(argv.data()), 0);
    EXPECT_EQ(arguments_the_probe_wrote("arguments"), sent);
}

// PATH holds only the probe's folder while the object lives.
class path_of_the_probe_only {
public:
    path_of_the_probe_only()
    {
        const char *old = std::getenv("PATH");
        saved_ = std::string("PATH=") + (old ? old : "");
        probe_only_ =
            "PATH=" + std::filesystem::path(kProbe).parent_path().string();
        putenv(probe_only_.data());
    }
    ~path_of_the_probe_only() { putenv(saved_.data()); }

private:
    // The C library may keep these very strings as the environment.
    static inline std::string saved_, probe_only_;
};

TEST(platform_spawn, looks_a_bare_name_up_on_path)
{
    qxtest::scoped_work_dir dir;
    path_of_the_probe_only path;
    const std::string name = std::filesystem::path(kProbe).stem().string();
    const char *const argv[] = {name.c_str(), "arguments", "7", nullptr};
    EXPECT_EQ(plat_spawn(argv), 7);
}

TEST(platform_spawn, a_program_that_is_not_there_gives_minus_one)
{
    qxtest::scoped_work_dir dir;
    for (const char *program : {"qx-no-such-program", "./qx-no-such-program"}) {
        const char *const argv[] = {program, "arguments", "0", nullptr};
        EXPECT_EQ(plat_spawn(argv), -1) << program;
    }
}

} // namespace
