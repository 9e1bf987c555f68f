// The cycle clock and the two compare-and-exchange helpers.
#include "plc_test.h"

#include <ctime>
#include <initializer_list>

namespace {

using qxtest::plc_test;

TEST_F(plc_test, clock_delivers_whole_milliseconds_and_records_the_reading)
{
    auto p = load("dorvik1");
    for (int i = 0; i < 50; ++i) {
        const std::time_t before = std::time(nullptr);
        IEC_TIME now{};
        p->api().PLC_GetTime(&now);
        EXPECT_EQ(now.tv_nsec % 1000000, 0);
        EXPECT_GE(now.tv_nsec, 0);
        EXPECT_LE(now.tv_nsec, 999000000);
        // The second can turn over between the two clock reads, so a difference of one is
        // accepted.
        EXPECT_LE(std::abs(now.tv_sec - static_cast<int32_t>(before)), 1);
        // timetmp is compared with the latest PLC_GetTime call, so no other clock read may come in
        // between. A millitm of 250 must match a tv_nsec of 250000000; the largest, 999, still
        // fits in int32_t.
        const qx_clock_reading &last = *p->api().timetmp;
        EXPECT_EQ(last.time, now.tv_sec);
        EXPECT_EQ(int32_t{last.millitm} * 1000000, now.tv_nsec);
    }
}

TEST_F(plc_test, a_real_cycle_is_stamped_by_the_clock)
{
    auto p = load("dorvik1");
    p->start_manual();
    p->stop(); // the final cycle stamps itself
    const IEC_TIME &stamp = *p->api().__CURRENT_TIME;
    EXPECT_EQ(stamp.tv_nsec % 1000000, 0);
    EXPECT_LE(std::abs(stamp.tv_sec - static_cast<int32_t>(std::time(nullptr))),
              1);
}

template <class T> struct exchange_case {
    T target, compared, exchange, expected_target;
};

// Runs each case on a fresh target: the result is the previous value.
template <class T, class Exchange>
void check_exchanges(Exchange exchange,
                     std::initializer_list<exchange_case<T>> cases)
{
    for (const exchange_case<T> &c : cases) {
        volatile T target = c.target;
        // The previous value comes back whether or not the exchange happened, so the target needs
        // its own check. In {5, 4, 7, 5} the 4 does not match: 5 is returned and 5 stays.
        EXPECT_EQ(exchange(&target, c.compared, c.exchange), c.target);
        EXPECT_EQ(target, c.expected_target);
    }
}

TEST_F(plc_test, compare_exchange_32)
{
    auto p = load("dorvik1");
    // T is spelled out because it cannot be deduced from nested braces.
    check_exchanges<int32_t>(
        p->api().AtomicCompareExchange,
        {{5, 5, 7, 7}, {5, 4, 7, 5}, {-1, -1, 0, 0}, {0, -1, 3, 0}});
}

TEST_F(plc_test, compare_exchange_64_compares_all_64_bits)
{
    auto p = load("dorvik1");
    // With high at 4294967296, high + 5 and 5 share their lower 32 bits. A comparison of that half
    // alone would match in the first row and store 9; the last row puts the extra upper bits in
    // the compared value instead.
    const int64_t high = int64_t{1} << 32;
    check_exchanges<int64_t>(
        p->api().AtomicCompareExchange64,
        {
            {high + 5, 5, 9, high + 5},   // differs only in the upper half
            {high + 5, high + 5, -1, -1}, // equal: stored
            {-1, -1, high * 7 + 3, high * 7 + 3},
            {7, 7 + high * 2, 0, 7},
        });
}

} // namespace
