// The platform layer's own guarantees, which the stop sequence and the
// debugger rely on: semaphores of maximum count 1, and closing that ends
// waits at once.
#include "platform.h"

#include <gtest/gtest.h>

#include "plc_test.h"

#include <atomic>
#include <fstream>
#include <thread>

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

} // namespace
