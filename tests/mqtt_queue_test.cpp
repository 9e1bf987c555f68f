// The hand-over between the hubs' threads and the MQTT node: bounded, the
// oldest sample dropped and counted when full, the producer never held up
// by a consumer that does not take; and the node's credentials file.
#include "service/mqtt/mqtt_credentials.h"
#include "service/mqtt/sample_queue.h"
#include "service/service_options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qxhost::queued_sample;
using qxhost::sample_queue;

// Makes a sample that can be recognised by its tick alone: the device is the tick's lowest bit and
// the time stamp is the tick itself, so 997 belongs to device 1 with stamp 997.
queued_sample numbered(uint32_t tick)
{
    auto sample = std::make_shared<qxhost::debug_sample>();
    sample->tick = tick;
    return {tick % 2, sample, tick};
}

std::vector<uint32_t> ticks_of(const std::vector<queued_sample> &taken)
{
    std::vector<uint32_t> ticks;
    for (const queued_sample &item : taken)
        ticks.push_back(item.sample->tick);
    return ticks;
}

TEST(mqtt_queue, a_full_queue_drops_the_oldest_and_counts_them)
{
    // Room for 4 with 1000 pushed means 1000 - 4 = 996 dropped. As the oldest goes first, ticks
    // 997 to 1000 are left.
    sample_queue queue(4);
    // Nobody takes: every push returns at once.
    for (uint32_t tick = 1; tick <= 1000; ++tick)
        queue.push(numbered(tick));
    EXPECT_EQ(queue.dropped(), 996u);
    std::vector<queued_sample> taken;
    ASSERT_TRUE(queue.take_all(&taken, 0ms));
    EXPECT_EQ(ticks_of(taken), (std::vector<uint32_t>{997, 998, 999, 1000}));
    EXPECT_EQ(taken[0].device, 1u);
    EXPECT_EQ(taken[0].stamp_ms, 997u);
    taken.clear();
    EXPECT_FALSE(queue.take_all(&taken, 0ms)) << "taken once";
    queue.push(numbered(7));
    ASSERT_TRUE(queue.take_all(&taken, 0ms));
    EXPECT_EQ(ticks_of(taken), std::vector<uint32_t>{7});
    // The count runs over the life of the queue: taking does not reset it, and pushing into an
    // emptied queue adds nothing.
    EXPECT_EQ(queue.dropped(), 996u);
}

TEST(mqtt_queue, every_sample_is_taken_in_order_or_counted_as_dropped)
{
    sample_queue queue(8);
    // Far more than the 8 places, yet how many are dropped depends on how the threads are
    // scheduled. The checks therefore rest on the sum and the order, not on a fixed number.
    constexpr uint32_t kPushed = 20000;
    std::atomic<bool> done{false};
    std::vector<uint32_t> received;
    std::thread consumer([&] {
        std::vector<queued_sample> taken;
        // Once done is set, the take in the condition drains what is left and ends the loop when
        // nothing comes. The take in the body follows without a clear in between, so this relies
        // on take_all adding to the vector and not replacing its content.
        while (!done || queue.take_all(&taken, 0ms)) {
            queue.take_all(&taken, 1ms);
            for (uint32_t tick : ticks_of(taken))
                received.push_back(tick);
            // Without this the same ticks would be copied into received again on the next turn.
            taken.clear();
        }
        for (uint32_t tick : ticks_of(taken))
            received.push_back(tick);
    });
    for (uint32_t tick = 1; tick <= kPushed; ++tick)
        queue.push(numbered(tick));
    // Set after the last push, so a consumer that sees it can count on no more samples arriving
    // while it drains the queue.
    done = true;
    queue.wake();
    // received has no lock; it may be read here only once the consumer has ended.
    consumer.join();
    EXPECT_EQ(received.size() + queue.dropped(), kPushed);
    // Gaps are allowed, as samples may be dropped, but a tick that repeats or goes back is not.
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT(received[i - 1], received[i]) << "out of order at " << i;
    // Calling back() on an empty vector is undefined, hence the ASSERT.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), kPushed) << "the newest is never dropped";
}

TEST(mqtt_queue, wake_ends_a_waiting_take)
{
    sample_queue queue(2);
    std::thread waker([&] {
        // Gives the main thread time to be waiting inside take_all before the wake-up comes.
        std::this_thread::sleep_for(20ms);
        queue.wake();
    });
    std::vector<queued_sample> taken;
    // Without the wake-up this waits an hour and the test times out.
    EXPECT_FALSE(queue.take_all(&taken, 3600s));
    // A std::thread destroyed while still joinable ends the program, and the waker uses the local
    // queue.
    waker.join();
}

// A credentials text and the whole message expected for it, including the file name and line
// number in front.
struct credentials_case {
    const char *text;
    const char *reason; // empty: accepted
};

TEST(mqtt_credentials,
     a_file_holds_a_login_or_tls_files_and_errors_show_no_values)
{
    // The second argument is the file's path. It serves as the base for relative entries and
    // appears in front of error messages.
    const qxhost::mqtt_credentials login = qxhost::parse_mqtt_credentials(
        "username = \"plant\"\npassword = \"s3cret\"\n", "dir/c.toml");
    EXPECT_EQ(login.username, "plant");
    EXPECT_EQ(login.password, "s3cret");
    EXPECT_FALSE(login.tls());
    // A relative path is taken from the file's folder, an absolute one
    // (a literal TOML string: no escapes) as it is.
    const std::string absolute =
        std::filesystem::absolute("elsewhere/c.crt").string();
    const qxhost::mqtt_credentials tls = qxhost::parse_mqtt_credentials(
        "ca_file = \"ca.crt\"\ncert_file = '" + absolute +
            "'\nkey_file = \"c.key\"\n",
        "dir/c.toml");
    EXPECT_TRUE(tls.tls());
    // The expected path is built from the current folder, so the test does not depend on where it
    // runs.
    EXPECT_EQ(std::filesystem::path(tls.ca_file),
              std::filesystem::absolute("dir/ca.crt").lexically_normal());
    EXPECT_EQ(tls.cert_file, absolute);

    const credentials_case bad[] = {
        {"username = \"u\"", "c.toml:1: username and password come together"},
        {"password = \"s3cret\"",
         "c.toml:1: username and password come together"},
        {"ca_file = \"a\"\ncert_file = \"b\"",
         "c.toml:1: cert_file and key_file come together"},
        {"cert_file = \"b\"\nkey_file = \"k\"",
         "c.toml:1: a client certificate needs ca_file"},
        {"username = \"u\"\npasword = \"s3cret\"",
         "c.toml:2: unknown key pasword"},
        {"password = 12345", "c.toml:1: password must be a string"},
        {"password = \"s3cret", "c.toml:1: not a TOML file"},
    };
    for (const credentials_case &c : bad) {
        SCOPED_TRACE(c.text);
        try {
            qxhost::parse_mqtt_credentials(c.text, "c.toml");
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const qxhost::service_error &e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
            // The exact comparison above already covers this, but these two checks would still
            // fail if an expected text were changed to include a password.
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos);
            EXPECT_EQ(std::string(e.what()).find("12345"), std::string::npos);
        }
    }
}

} // namespace
