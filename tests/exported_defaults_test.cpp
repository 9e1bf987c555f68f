// A freshly loaded library holds the documented initial values.
#include "plc_test.h"

namespace {

using qxtest::plc_test;

// Loads dorvik3 and compares its exported globals and described variables with their expected
// initial values, before the test starts it or runs a cycle.
TEST_F(plc_test, a_fresh_library_holds_its_initial_values)
{
    auto p = load("dorvik3");
    const qxhost::exports &api = p->api();
    EXPECT_EQ(*api.common_ticktime__, 20000000u);
    EXPECT_EQ(*api.greatest_tick_count__, 0u);
    EXPECT_EQ(*api.__tick, 0u);
    EXPECT_EQ(api.__CURRENT_TIME->tv_sec, 0);
    EXPECT_EQ(api.__CURRENT_TIME->tv_nsec, 0);
    EXPECT_EQ(*api.PLC_shutdown, 0);
    EXPECT_EQ(api.timetmp->time, 0);
    EXPECT_EQ(api.timetmp->millitm, 0);
    EXPECT_EQ(*api.PLC_ID, nullptr);
    EXPECT_EQ(*api.PLC_timer, nullptr);
    EXPECT_EQ(*api.PLC_thread, nullptr);
    EXPECT_EQ(*api.TASK0, 0);
    // Values are looked up by name and flags by index; a single TRUE variable or set flag bit
    // fails the test.
    for (const qxhost::variable_info &v : p->lib().description().variables) {
        EXPECT_FALSE(p->get_bool(v.name)) << v.name;
        EXPECT_EQ(p->flags(v.index), 0) << v.name;
    }
}

} // namespace
