// The log's writers reserve with one add to the whole 64-bit cursor: the
// offset must come back into the ring after it, and an offset the host left
// near the top of its 32 bits must not carry into the record count.
#include "plc_test.h"

#include <cstring>
#include <vector>

namespace {

struct cursor_case {
    uint32_t offset_before; // raw low 32 bits of the cursor
    uint32_t record_at;     // where the record must start
    uint32_t offset_after;  // the cursor's offset afterwards
};

class log_cursor_add : public qxtest::plc_test {};

TEST_F(log_cursor_add, offset_folds_into_the_ring_and_the_count_stays_exact)
{
    constexpr uint32_t kRing = QX_LOG_RING_SIZE, kLength = 10;
    constexpr uint32_t kRecord = kLength + QX_LOG_HEADER_SIZE;
    const cursor_case cases[] = {
        {kRing - kRecord, kRing - kRecord, 0}, // ends exactly at the end
        {kRing - 5, kRing - 5, kRecord - 5},   // wraps
        {0xFFFFFFF0u, kRing - 16, kRecord - 16},
        {0xFFFFFFFFu - kRecord + 1, kRing - kRecord, 0}, // 32 bits wrap to 0
        {0x80000000u | 100, 100, 100 + kRecord},
    };
    const std::vector<char> message(kLength, 'm');
    auto p = load("dorvik1");
    auto *cursors = p->symbol<volatile int64_t>("LogCursor");
    auto *rings = p->symbol<uint8_t[kRing]>("LogBuff");
    ASSERT_NE(cursors, nullptr);
    ASSERT_NE(rings, nullptr);
    for (const cursor_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset_before);
        std::memset(rings[2], 0, kRing);
        cursors[2] = static_cast<int64_t>(uint64_t{7} << 32 | c.offset_before);
        ASSERT_EQ(p->api().LogMessage(2, message.data(), kLength), 1);
        const auto after = static_cast<uint64_t>(cursors[2]);
        EXPECT_EQ(after >> 32, 8u);
        EXPECT_EQ(static_cast<uint32_t>(after), c.offset_after);
        EXPECT_EQ(rings[2][c.record_at], 'm');
        std::vector<char> back(kLength);
        uint32_t tick = 0;
        int32_t sec = 0, nsec = 0;
        EXPECT_EQ(p->api().GetLogMessage(2, 7, back.data(), kLength, &tick,
                                         &sec, &nsec),
                  kLength);
        EXPECT_EQ(back, message);
    }
}

} // namespace
