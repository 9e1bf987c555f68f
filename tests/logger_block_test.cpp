// LOGGER in real cycles: one message per rising edge of REQ, at its level,
// with what the log refuses left to the log.
#include "debug_host.h"
#include "plc_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxtest {
namespace {

class logger_block_test : public plc_test {
protected:
    void SetUp() override
    {
        p = load_fixture("python_blocks");
        p->start_manual();
        p->put("LOG.TEXT", iec_string("pump on"));
    }

    uint32_t logged(uint8_t level = 2) const
    {
        return p->api().GetLogCount(level);
    }
    std::string message(uint8_t level, uint32_t index) const
    {
        char buffer[256] = {};
        uint32_t tick = 0;
        int32_t sec = 0, nsec = 0;
        const uint32_t size = p->api().GetLogMessage(
            level, index, buffer, sizeof buffer, &tick, &sec, &nsec);
        return std::string(buffer, size);
    }
    // Runs one cycle per REQ value; the number of messages after each.
    std::vector<uint32_t> run(const std::vector<bool> &requests)
    {
        std::vector<uint32_t> counts;
        for (bool request : requests) {
            p->put_bool("LOG.REQ", request);
            p->cycle();
            counts.push_back(logged());
        }
        return counts;
    }

    std::unique_ptr<plc> p;
};

TEST_F(logger_block_test, logs_once_per_rising_edge_at_level_2)
{
    EXPECT_EQ(run({true, true, true}), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(message(2, 0), "pump on");
    EXPECT_EQ(run({false, true, false, true}),
              (std::vector<uint32_t>{1, 2, 2, 3}));
    for (uint8_t level : {0, 1, 3})
        EXPECT_EQ(logged(level), 0u);
}

TEST_F(logger_block_test, a_disabled_logger_keeps_its_edge_memory)
{
    p->put_bool("LOG.EN", false);
    EXPECT_EQ(run({true, true}), (std::vector<uint32_t>{0, 0}));
    EXPECT_FALSE(p->get_bool("LOG.REQ_PREV"));
    EXPECT_FALSE(p->get_bool("LOG.ENO"));
    // REQ rose while disabled and is still TRUE: logged on return.
    p->put_bool("LOG.EN", true);
    EXPECT_EQ(run({true, true}), (std::vector<uint32_t>{1, 1}));
}

TEST_F(logger_block_test, forced_edge_memory_logs_every_execution)
{
    p->force<uint8_t>("LOG.REQ_PREV", 0);
    EXPECT_EQ(run({true, true, false, true}),
              (std::vector<uint32_t>{1, 2, 2, 3}));
}

TEST_F(logger_block_test, severity_and_length_go_to_the_log_as_they_are)
{
    struct {
        int32_t severity;
        IEC_STRING text;
        uint8_t level;
        std::string logged;
    } cases[] = {
        {0, iec_string("critical"), 0, "critical"},
        {3, iec_string(""), 3, ""},
        // Only the low 8 bits count: 256 + 1 is level 1.
        {257, iec_string("low byte"), 1, "low byte"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.severity);
        p->put<int32_t>("LOG.SEVERITY", c.severity);
        p->put("LOG.TEXT", c.text);
        const uint32_t before = logged(c.level);
        run({false, true});
        ASSERT_EQ(logged(c.level), before + 1);
        EXPECT_EQ(message(c.level, before), c.logged);
    }
}

TEST_F(logger_block_test, what_the_log_refuses_is_not_logged)
{
    p->put<int32_t>("LOG.SEVERITY", 4);
    run({false, true});
    for (uint8_t level = 0; level < 4; ++level)
        EXPECT_EQ(logged(level), 0u);

    // A length byte of 200 reads as -56, far beyond any message: the log
    // keeps only its own notice at level 0.
    IEC_STRING too_long = iec_string("x");
    too_long.len = 200;
    p->put<int32_t>("LOG.SEVERITY", 2);
    p->put("LOG.TEXT", too_long);
    run({false, true});
    EXPECT_EQ(logged(2), 0u);
    ASSERT_EQ(logged(0), 1u);
    EXPECT_EQ(message(0, 0),
              std::string("Logging error : message too big") + '\0');

    // The logger goes on working.
    p->put("LOG.TEXT", iec_string("fine"));
    run({false, true});
    EXPECT_EQ(message(2, 0), "fine");
}

} // namespace
} // namespace qxtest
