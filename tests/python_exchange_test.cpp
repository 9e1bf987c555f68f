// The exchange between eval blocks and the host's Python loop: queuing,
// handing out, storing replies, the lock the cycle only tries, and the end
// of the loop at stop.
#include "exchange_host.h"
#include "python_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace qxtest {
namespace {

class python_exchange_test : public python_fixture_test {
protected:
    void *record_of(const std::string &block) const
    {
        return p->cell(p->index_of(block + ".EN"));
    }
};

TEST_F(python_exchange_test, hands_out_a_request_queued_before_the_first_call)
{
    request("EVAL_A", "6 * 7");
    p->cycle();
    ASSERT_EQ(phase("EVAL_A"), 1);

    exchange_host host(*p);
    void *id = nullptr;
    const char *code = host.iterate(nullptr, &id);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code, "6 * 7");
    EXPECT_EQ(id, record_of("EVAL_A"));
    EXPECT_EQ(phase("EVAL_A"), 2);
    // The text lies in XFER itself, terminated after its last character.
    EXPECT_EQ(code, reinterpret_cast<const char *>(
                        p->cell(p->index_of("EVAL_A.XFER")) + 1));
    // Handed out without waiting: the wake-up released for it is still
    // pending, so a further release fails.
    EXPECT_EQ(call("UnBlockPythonCommands"), 0);
}

TEST_F(python_exchange_test, a_waiting_host_gets_the_request_a_cycle_queues)
{
    exchange_host host(*p);
    std::atomic<bool> returned{false};
    void *id = nullptr;
    const char *code = nullptr;
    std::thread waiting([&] {
        code = host.iterate(nullptr, &id);
        returned = true;
    });
    request("EVAL_A", "'late'");
    // The request waits in PENDING for a cycle that holds the lock, which
    // the waiting host leaves free once it sleeps.
    for (int cycles = 0; !returned && cycles < 100000; ++cycles) {
        p->cycle();
        std::this_thread::yield();
    }
    waiting.join();
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code, "'late'");
    EXPECT_EQ(id, record_of("EVAL_A"));
    EXPECT_EQ(phase("EVAL_A"), 2);
}

TEST_F(python_exchange_test, replies_arrive_cut_to_126_characters)
{
    const std::string long_reply(200, 'r');
    struct {
        const char *reply;
        std::string arrives;
    } cases[] = {
        {"42", "42"},
        {long_reply.c_str(), std::string(126, 'r')},
        {nullptr, ""},
        {"", ""},
    };
    exchange_host host(*p);
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arrives.size());
        p->put_bool("EVAL_A.REQ", false);
        p->cycle();
        request("EVAL_A", "x");
        p->cycle();
        EXPECT_EQ(first ? host.first_request() : host.request(), "x");
        first = false;
        host.answer(c.reply);
        EXPECT_EQ(phase("EVAL_A"), 3);
        p->cycle();
        EXPECT_EQ(phase("EVAL_A"), 0);
        EXPECT_TRUE(p->get_bool("EVAL_A.DONE"));
        EXPECT_EQ(text("EVAL_A.REPLY"), c.arrives);
    }
}

TEST_F(python_exchange_test, a_reply_with_no_record_at_the_host_is_ignored)
{
    request("EVAL_A", "code");
    p->cycle();
    exchange_host host(*p);
    void *id = nullptr;
    EXPECT_STREQ(host.iterate("stray reply", &id), "code");
    EXPECT_EQ(text("EVAL_A.XFER"), "code");
    EXPECT_EQ(phase("EVAL_A"), 2);
}

TEST_F(python_exchange_test,
       a_cycle_without_the_lock_queues_and_collects_nothing)
{
    request("EVAL_A", "code");
    cycle_without_lock();
    EXPECT_TRUE(p->get_bool("EVAL_A.PENDING"));
    EXPECT_EQ(phase("EVAL_A"), 0);
    p->cycle();
    EXPECT_EQ(phase("EVAL_A"), 1);

    exchange_host host(*p);
    host.first_request();
    host.answer("done");
    cycle_without_lock();
    EXPECT_EQ(phase("EVAL_A"), 3);
    EXPECT_FALSE(p->get_bool("EVAL_A.DONE"));
    p->cycle();
    EXPECT_TRUE(p->get_bool("EVAL_A.DONE"));
    EXPECT_EQ(text("EVAL_A.REPLY"), "done");
}

TEST_F(python_exchange_test, stopping_ends_the_loop_and_drops_a_late_reply)
{
    request("EVAL_A", "code");
    p->cycle();
    exchange_host host(*p);
    host.first_request();
    p->stop();
    void *id = nullptr;
    EXPECT_EQ(host.iterate("late", &id), nullptr);
    EXPECT_EQ(phase("EVAL_A"), 2);
    EXPECT_EQ(text("EVAL_A.XFER"), "code");
}

TEST_F(python_exchange_test, stopping_wakes_a_waiting_host_with_null)
{
    request("EVAL_A", "code");
    p->cycle();
    exchange_host host(*p);
    host.first_request();
    host.answer("r");
    p->stop();
    EXPECT_TRUE(host.loop_ended());
}

TEST_F(python_exchange_test, a_126_character_text_is_terminated_outside_xfer)
{
    const uint32_t xfer = p->index_of("EVAL_A.XFER");
    p->flags(xfer) = VAR_WATCHED;
    request("EVAL_A", std::string(126, 'c'));
    p->cycle();
    exchange_host host(*p);
    EXPECT_EQ(host.first_request(), std::string(126, 'c'));
    EXPECT_EQ(p->flags(xfer), VAR_WATCHED);
    EXPECT_EQ(text("EVAL_A.XFER"), std::string(126, 'c'));
}

TEST_F(python_exchange_test, a_forced_xfer_keeps_its_length_and_its_bytes)
{
    IEC_STRING forced{};
    forced.len = 4;
    std::memcpy(forced.body, "ABCDEFGH", 8);
    p->force("EVAL_A.XFER", forced);
    request("EVAL_A", "ignored while XFER is forced");
    p->cycle();
    exchange_host host(*p);
    // Handed out as its forced length, with nothing written into it.
    EXPECT_EQ(host.first_request(), "ABCD");
    EXPECT_EQ(p->get<IEC_STRING>("EVAL_A.XFER").body[4], 'E');
    // The reply's characters go in, never more than the reply has.
    host.answer("xy");
    p->cycle();
    EXPECT_EQ(text("EVAL_A.REPLY"), "xyCD");
    const IEC_STRING after = p->get<IEC_STRING>("EVAL_A.XFER");
    EXPECT_EQ(after.len, 4);
    EXPECT_EQ(std::memcmp(after.body, "xyCDEFGH", 8), 0);
}

TEST_F(python_exchange_test, several_blocks_take_the_slot_one_at_a_time)
{
    request("EVAL_A", "a");
    request("EVAL_B", "b");
    p->cycle();
    EXPECT_EQ(phase("EVAL_A"), 1);
    EXPECT_EQ(phase("EVAL_B"), 0);
    EXPECT_TRUE(p->get_bool("EVAL_B.PENDING"));

    exchange_host host(*p);
    EXPECT_EQ(host.first_request(), "a");
    p->cycles(3);
    EXPECT_EQ(phase("EVAL_B"), 0);
    host.answer("from a");
    // One cycle collects A's reply and queues B's request, which wakes the
    // host.
    p->cycle();
    EXPECT_EQ(text("EVAL_A.REPLY"), "from a");
    EXPECT_EQ(host.request(), "b");
    EXPECT_EQ(host.record(), record_of("EVAL_B"));
    host.answer("from b");
    p->cycle();
    EXPECT_TRUE(p->get_bool("EVAL_B.DONE"));
    EXPECT_EQ(text("EVAL_B.REPLY"), "from b");
}

// A host thread answers every request of the ECHO block with its code while
// the PLC thread runs a 1 ms tick; the program counts the replies that come
// back in order.
TEST_F(python_exchange_test,
       every_request_is_answered_once_against_running_cycles)
{
    p = load_fixture("python_blocks");
    *p->api().common_ticktime__ = 1000000;
    ASSERT_TRUE(p->lib().start());
    auto *iterate = p->symbol<char *(const char *, void **)>("PythonIterator");
    constexpr uint32_t kAnswers = 2000;
    std::atomic<uint32_t> answered{0};
    uint32_t out_of_order = 0;
    std::thread host([&] {
        void *id = nullptr;
        std::string reply;
        for (char *code = iterate(nullptr, &id); code;
             code = iterate(reply.c_str(), &id)) {
            reply = code;
            if (reply != std::to_string(answered + 1))
                ++out_of_order;
            answered = answered + 1;
        }
    });
    uint8_t *echo_on = p->cell(p->index_of("ECHO_ON"));
    __atomic_store_n(echo_on, 1, __ATOMIC_RELAXED);
    while (answered < kAnswers)
        std::this_thread::yield();
    p->stop();
    host.join();

    EXPECT_EQ(out_of_order, 0u);
    EXPECT_EQ(p->get<uint32_t>("ECHO_WRONG"), 0u);
    // Only a reply stored after the final cycle's collection may be lost.
    const uint32_t collected = p->get<uint32_t>("ECHO_COLLECTED");
    EXPECT_LE(collected, answered.load());
    EXPECT_GE(collected + 1, answered.load());
    EXPECT_GE(p->get<uint32_t>("ECHO_ACCEPTED"), answered.load());
}

} // namespace
} // namespace qxtest
