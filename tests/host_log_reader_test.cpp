// The host's log reader: new records of every level with their index, tick
// and wall time, records lost to the ring's wrap, and a reset of the counts.
#include "debug/log_reader.h"
#include "plc_test.h"
#include "values/value_text.h"

namespace {

using qxhost::log_reader;
using qxhost::log_record;
using qxtest::plc_test;

// Each test gets its own loaded library and logs straight through its LogMessage call, then reads
// back with a log_reader.
class host_log_reader : public plc_test {
protected:
    void SetUp() override { plc_ = load("dorvik1"); }

    void log(uint8_t level, const std::string &text, bool with_zero = true)
    {
        // with_zero adds 1 to the length when true, so the message is passed with or without its
        // closing zero. The text read back must be the same either way.
        ASSERT_EQ(plc_->api().LogMessage(
                      level, text.c_str(),
                      static_cast<uint32_t>(text.size() + with_zero)),
                  1);
    }

    std::unique_ptr<qxtest::plc> plc_;
};

TEST_F(host_log_reader, shows_new_records_of_every_level_once)
{
    log_reader reader(plc_->api());
    *plc_->api().__tick = 41;
    log(2, "first");
    log(0, "urgent", false);
    log(2, "second");
    log(3, "chatty");
    std::vector<log_record> records = reader.poll();
    ASSERT_EQ(records.size(), 4u);
    // Records come back by level and then by index, not by time: "urgent" was logged second but
    // comes first. Each level counts from 0 on its own, so three of these have index 0.
    const struct {
        uint8_t level;
        uint32_t index;
        const char *text;
    } expected[] = {
        {0, 0, "urgent"}, {2, 0, "first"}, {2, 1, "second"}, {3, 0, "chatty"}};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(records[i].level, expected[i].level);
        EXPECT_EQ(records[i].index, expected[i].index);
        EXPECT_EQ(records[i].text, expected[i].text);
        EXPECT_EQ(records[i].tick, 41u);
        EXPECT_EQ(records[i].lost, 0u);
    }
    EXPECT_GT(records[0].seconds, 1600000000);
    EXPECT_EQ(qxhost::log_line(records[1]),
              "log 2 #0 tick 41 " +
                  qxhost::format_wall_time(records[1].seconds,
                                           records[1].nanoseconds) +
                  " first");

    // The reader remembers how far it has read at each level, so a second poll finds nothing until
    // something new is logged.
    EXPECT_TRUE(reader.poll().empty());
    log(1, "later");
    records = reader.poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "later");
}

TEST_F(host_log_reader, tells_how_many_records_the_ring_overwrote)
{
    log_reader reader(plc_->api());
    const std::string filler(200, 'x');
    // 300 messages of more than 200 characters come to over 60000 bytes, which is more than the
    // ring keeps.
    for (int i = 0; i < 300; ++i)
        log(1, filler + std::to_string(i));
    const std::vector<log_record> records = reader.poll();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].index, 0u);
    const uint32_t lost = records[0].lost;
    EXPECT_GT(lost, 0u);
    // The first record stands in for the lost ones and carries their number. With 100 lost there
    // would be 200 real records plus this one, 201 in all, and the first real one would have index
    // 100.
    EXPECT_EQ(records.size(), 300 - lost + 1);
    for (size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].index, lost + i - 1);
        EXPECT_EQ(records[i].text, filler + std::to_string(lost + i - 1));
    }
    EXPECT_EQ(qxhost::log_line(records[0]),
              "log 1 #0: " + std::to_string(lost) +
                  " records not read (overwritten or empty)");
}

TEST_F(host_log_reader, starts_again_from_index_0_after_a_reset)
{
    log_reader reader(plc_->api());
    log(2, "one");
    log(2, "two");
    EXPECT_EQ(reader.poll().size(), 2u);
    // The reader has already read up to index 2. After the reset it must notice that the count
    // went back, or "three" at index 0 would be passed over.
    plc_->api().ResetLogCount();
    log(2, "three");
    const std::vector<log_record> records = reader.poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].index, 0u);
    EXPECT_EQ(records[0].text, "three");
}

} // namespace
