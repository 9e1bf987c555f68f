// Timelines of PYTHON_EVAL, PYTHON_POLL and PYTHON_GEAR in real cycles,
// with the test playing the host's Python loop.
#include "exchange_host.h"
#include "python_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxtest {
namespace {

// The tests step both sides by hand: cycle() runs the blocks, and the host takes a request or
// answers it between cycles. A block's phase tells where its request is: 0 for none, 1 for queued,
// 2 for handed to the host and 3 for answered but not yet collected.
class python_blocks_test : public python_fixture_test {
protected:
    void SetUp() override
    {
        python_fixture_test::SetUp();
        host = std::make_unique<exchange_host>(*p);
    }
    // The host was built on *p, which the base class holds, so it goes first.
    void TearDown() override { host.reset(); }

    bool done(const std::string &block) const
    {
        return p->get_bool(block + ".DONE");
    }

    std::unique_ptr<exchange_host> host;
};

TEST_F(python_blocks_test, eval_queues_in_the_execution_of_the_rising_edge)
{
    source("EVAL_A", "1 + 1");
    req("EVAL_A", true);
    p->cycle();
    EXPECT_EQ(phase("EVAL_A"), 1);
    EXPECT_TRUE(p->get_bool("EVAL_A.PENDING"));
    EXPECT_FALSE(done("EVAL_A"));
    EXPECT_EQ(host->first_request(), "1 + 1");
}

TEST_F(python_blocks_test, eval_latches_its_code_when_it_accepts)
{
    source("EVAL_A", "first");
    req("EVAL_A", true);
    // Without the lock the block can accept the request but not queue it. This leaves a gap
    // between the two steps in which the source can change.
    cycle_without_lock();
    source("EVAL_A", "second");
    p->cycle();
    EXPECT_EQ(host->first_request(), "first");
}

TEST_F(python_blocks_test, eval_ignores_edges_while_a_request_is_in_flight)
{
    source("EVAL_A", "code");
    req("EVAL_A", true);
    p->cycle();
    host->first_request();
    // REQ falls and rises again while the request is with the host, which makes a second edge that
    // must be dropped.
    req("EVAL_A", false);
    p->cycle();
    req("EVAL_A", true);
    p->cycle();
    host->answer("r");
    p->cycle();
    EXPECT_TRUE(done("EVAL_A"));
    // DONE holds while REQ stays TRUE, and the edge seen in flight never
    // becomes a request.
    p->cycles(5);
    EXPECT_TRUE(done("EVAL_A"));
    EXPECT_EQ(phase("EVAL_A"), 0);
    EXPECT_FALSE(p->get_bool("EVAL_A.PENDING"));
    EXPECT_FALSE(host->has_request());
    req("EVAL_A", false);
    p->cycle();
    EXPECT_FALSE(done("EVAL_A"));
}

TEST_F(python_blocks_test, eval_pulses_done_once_when_req_fell_in_flight)
{
    source("EVAL_A", "code");
    req("EVAL_A", true);
    p->cycle();
    host->first_request();
    req("EVAL_A", false);
    p->cycles(2);
    host->answer("r");
    std::vector<bool> done_seen;
    // REQ is already FALSE when the reply is collected, so nothing holds DONE beyond that one
    // execution.
    for (int i = 0; i < 3; ++i) {
        p->cycle();
        done_seen.push_back(done("EVAL_A"));
    }
    EXPECT_EQ(done_seen, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(text("EVAL_A.REPLY"), "r");
}

TEST_F(python_blocks_test, poll_follows_each_reply_with_the_next_request)
{
    source("POLL", "s1");
    req("POLL", true);
    p->cycle();
    source("POLL", "s2");
    p->cycle();
    EXPECT_EQ(host->first_request(), "s1");
    host->answer("r1");
    source("POLL", "s3");
    // Collecting r1 queues s2, latched in the execution after s1 went out.
    p->cycle();
    EXPECT_TRUE(done("POLL"));
    EXPECT_EQ(text("POLL.REPLY"), "r1");
    EXPECT_EQ(host->request(), "s2");
    // This execution latches s3 while s2 is with the host, so collecting r2 can queue it at once.
    p->cycle();
    EXPECT_FALSE(done("POLL"));
    host->answer("r2");
    p->cycle();
    EXPECT_TRUE(done("POLL"));
    EXPECT_EQ(host->request(), "s3");
}

TEST_F(python_blocks_test, poll_done_is_true_only_in_collecting_executions)
{
    source("POLL", "s");
    req("POLL", true);
    p->cycle();
    host->first_request();
    host->answer("r");
    p->cycle();
    EXPECT_TRUE(done("POLL"));
    // Takes the follow-up request and leaves it unanswered, so the next executions have no reply
    // to collect and DONE depends on the lock alone.
    host->request();
    // Without the lock DONE keeps its value; with it, DONE falls.
    cycle_without_lock();
    EXPECT_TRUE(done("POLL"));
    p->cycle();
    EXPECT_FALSE(done("POLL"));
}

TEST_F(python_blocks_test, poll_still_serves_a_request_accepted_before_req_fell)
{
    source("POLL", "once");
    req("POLL", true);
    // The request is accepted here but cannot be queued yet. It must outlive the fall of REQ and
    // go out in the next execution that gets the lock.
    cycle_without_lock();
    req("POLL", false);
    p->cycle();
    EXPECT_EQ(phase("POLL"), 1);
    EXPECT_EQ(host->first_request(), "once");
    host->answer("r");
    std::vector<bool> done_seen;
    for (int i = 0; i < 3; ++i) {
        p->cycle();
        done_seen.push_back(done("POLL"));
    }
    EXPECT_EQ(done_seen, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(host->has_request());
}

// Which of the first executions raise the evaluator's request.
std::vector<int> gear_pulses(plc &p, int executions)
{
    std::vector<int> pulses;
    // Executions are numbered from 1, so the first pulse carries the divider's own number when
    // counting starts at zero.
    for (int n = 1; n <= executions; ++n) {
        p.cycle();
        if (p.get_bool("GEAR.AND_OUT"))
            pulses.push_back(n);
    }
    return pulses;
}

TEST_F(python_blocks_test, gear_requests_in_every_divider_th_execution)
{
    struct {
        uint16_t divider;
        std::vector<int> pulses;
    } cases[] = {
        {3, {3, 6, 9}},
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {2, {2, 4, 6, 8, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.divider);
        // A fresh load restarts the count. Otherwise the executions left over from the previous
        // divider would shift the pulses.
        p = load_fixture("python_blocks");
        p->start_manual();
        p->put<uint16_t>("GEAR.DIVIDER", c.divider);
        req("GEAR", true);
        EXPECT_EQ(gear_pulses(*p, 10), c.pulses);
    }
}

TEST_F(python_blocks_test, gear_with_divider_0_pulses_once_in_65536)
{
    req("GEAR", true);
    // DIVIDER is left at 0, and the 16-bit count equals 0 only when it wraps: 65535 + 1 gives 0 in
    // execution 65536. One more execution shows that the pulse does not last.
    EXPECT_EQ(gear_pulses(*p, 65537), std::vector<int>{65536});
}

TEST_F(python_blocks_test, gear_loses_pulses_while_its_request_is_in_flight)
{
    p->put<uint16_t>("GEAR.DIVIDER", 3);
    source("GEAR", "tick()");
    req("GEAR", true);
    p->cycles(3);
    EXPECT_EQ(host->first_request(), "tick()");
    // Executions 4 to 9 contain the pulses of 6 and 9. Both find the request still in flight and
    // are lost, not saved up.
    p->cycles(6);
    EXPECT_FALSE(host->has_request());
    host->answer("ok");
    p->cycle();
    EXPECT_TRUE(done("GEAR"));
    EXPECT_EQ(text("GEAR.REPLY"), "ok");
    // Execution 12 is the next pulse; it finds the reply collected.
    p->cycles(2);
    EXPECT_EQ(host->request(), "tick()");
}

TEST_F(python_blocks_test, a_disabled_gear_leaves_its_answer_waiting)
{
    p->put<uint16_t>("GEAR.DIVIDER", 2);
    req("GEAR", true);
    p->cycles(2);
    host->first_request();
    host->answer("kept");
    p->put_bool("GEAR.EN", false);
    p->cycles(4);
    EXPECT_EQ(phase("GEAR.EVALUATOR"), 3);
    // The pulse in execution 2 reset the count, and the four disabled executions did not advance
    // it.
    EXPECT_EQ(p->get<uint16_t>("GEAR.CYCLE_COUNT"), 0);
    EXPECT_FALSE(p->get_bool("GEAR.ENO"));
    p->put_bool("GEAR.EN", true);
    p->cycle();
    // Execution 1 of a new count is no pulse, yet the reply is collected: collecting needs the
    // block enabled, not a new request.
    EXPECT_TRUE(done("GEAR"));
    EXPECT_EQ(text("GEAR.REPLY"), "kept");
    EXPECT_EQ(p->get<uint16_t>("GEAR.CYCLE_COUNT"), 1);
}

TEST_F(python_blocks_test, forced_gear_outputs_skip_their_functions)
{
    p->put<uint16_t>("GEAR.DIVIDER", 5);
    req("GEAR", true);
    // ADD_OUT held at the divider makes every execution a pulse.
    p->force<uint16_t>("GEAR.ADD_OUT", 5);
    EXPECT_EQ(gear_pulses(*p, 4), (std::vector<int>{1, 2, 3, 4}));
    p->release("GEAR.ADD_OUT");
    p->force<uint8_t>("GEAR.AND_OUT", 0);
    // Ten executions span the divider of 5 twice, so pulses would show if the force did not hold
    // AND_OUT. The evaluator's REQ follows the forced value.
    EXPECT_EQ(gear_pulses(*p, 10), std::vector<int>{});
    EXPECT_FALSE(p->get_bool("GEAR.EVALUATOR.REQ"));
}

} // namespace
} // namespace qxtest
