// The recorder fed by a debug session over hand-run cycles: integers,
// times, strings and reals arrive as the bytes they were sampled with, and
// a force given during the run shows from the next sample on.
#include "debug/debug_session.h"
#include "plc_test.h"
#include "trace/trace_csv.h"
#include "trace/trace_recorder.h"

#include <sstream>

namespace {

using qxtest::plc_test;

TEST_F(plc_test, host_trace_recorder_keeps_the_sampled_bytes_of_each_cycle)
{
    auto p = load_fixture("access_kinds");
    p->start_manual();
    qxhost::debug_session session(p->lib());
    session.watch("COUNT");
    session.force(
        {{"PERIOD", "T#1s300ms"}, {"NAME", "'hi, there'"}, {"RATIO", "-2e3"}});
    session.apply();
    qxhost::trace_recorder trace("access_kinds", 20'000'000);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        if (cycle == 3)
            session.force("COUNT", "-7");
        p->cycle();
        const std::optional<qxhost::debug_sample> sample =
            session.next_sample();
        ASSERT_TRUE(sample);
        trace.record(*sample, cycle * 20'000'000);
    }
    std::ostringstream csv;
    qxhost::write_csv(trace, csv);
    // The change of cycle 3 is handed over with the sample of cycle 3, so
    // cycle 4 is the first to hold it.
    p->cycle();
    trace.record(*session.next_sample(), 80'000'000);
    std::ostringstream after;
    qxhost::write_csv(trace, after);
    EXPECT_EQ(csv.str(), "tick,time_s,COUNT,PERIOD,NAME,RATIO\n"
                         "1,0.020,0,1.300,\"hi, there\",-2000\n"
                         "2,0.040,0,1.300,\"hi, there\",-2000\n"
                         "3,0.060,0,1.300,\"hi, there\",-2000\n");
    EXPECT_EQ(after.str().substr(csv.str().size()),
              "4,0.080,-7,1.300,\"hi, there\",-2000\n");
    p->stop();
}

} // namespace
