// Pieces of the streamed traces: the diagram's summary stays within its
// bound and exact below it, a VCD whose length is not known at the start
// gives it at the end, and the GTKWave save file names what the VCD holds.
#include "host_trace_fixture.h"
#include "trace/gtkwave_save.h"
#include "trace/timing_summary.h"
#include "trace/trace_vcd.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using qxtest::kMs;
using qxtest::sample_of;

// Exercises trace writers that take their rows one at a time instead of a finished recording.
// summary_of replays a recording into a timing_summary, and the VCD test feeds a vcd_writer
// through the same for_each_row. The order matters there: the channels are given at construction,
// then come the rows, then finish with the cycle count. The save file needs no rows, just the
// channels and the time span.
qxhost::timing_summary summary_of(const qxhost::trace_recorder &trace,
                                  size_t max_runs)
{
    qxhost::timing_summary summary(trace.deliverable(), trace.tick_ns(),
                                   trace.channels(), max_runs);
    trace.for_each_row([&](const qxhost::trace_row &row) { summary.add(row); });
    return summary;
}

TEST(host_trace_stream, the_summary_is_exact_below_its_bound_and_bounded_above)
{
    const qxhost::trace_recorder small = qxtest::two_bools_and_an_int();
    // No channel of the fixture has more than three runs, far below 64, so the summary has to
    // match runs_of exactly.
    const qxhost::timing_summary exact = summary_of(small, 64);
    for (size_t channel = 0; channel < small.channels().size(); ++channel) {
        const auto expected = qxhost::runs_of(small, channel);
        const auto got = exact.runs(channel);
        ASSERT_EQ(got.size(), expected.size()) << channel;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start_ns, expected[i].start_ns);
            EXPECT_EQ(got[i].end_ns, expected[i].end_ns);
            // The values are held through pointers; dereferencing compares the bytes themselves,
            // since the two sides need not share storage.
            EXPECT_EQ(*got[i].value, *expected[i].value);
        }
    }

    // A BOOL toggling every cycle: far more changes than the bound.
    qxhost::trace_recorder busy("busy", 20 * kMs);
    // X changes at each tick, so an exact list would hold 10000 runs of one cycle each.
    for (uint32_t tick = 1; tick <= 10000; ++tick)
        busy.record(
            sample_of(tick, {{"X", QX_BOOL, tick % 2 ? "TRUE" : "FALSE"}}),
            tick * 20 * kMs);
    const qxhost::timing_summary bounded = summary_of(busy, 64);
    const auto runs = bounded.runs(0);
    EXPECT_LE(runs.size(), 64u);
    // The lower limit keeps the upper one honest: a summary that collapsed everything into one run
    // would also stay within 64.
    EXPECT_GT(runs.size(), 16u);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().start_ns, 20 * kMs);
    EXPECT_EQ(runs.back().end_ns, bounded.span().end_ns);
    // Merging may blur values but must leave no gap or overlap in time, so each run starts where
    // the one before it ended.
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].start_ns, runs[i - 1].end_ns) << i;
    EXPECT_EQ(bounded.cycles(), 10000u);
}

TEST(host_trace_stream, a_vcd_of_unknown_length_gives_its_count_at_the_end)
{
    const qxhost::trace_recorder trace = qxtest::two_bools_and_an_int();
    std::ostringstream out;
    // With no count given, the opening comment stops after the tick length; finish then adds the
    // count as a comment at the end.
    qxhost::vcd_writer writer(out, "fixture", 20 * kMs, trace.channels(),
                              std::nullopt);
    trace.for_each_row(
        [&](const qxhost::trace_row &row) { writer.write(row); });
    writer.finish(trace.cycles().size());
    const std::string text = out.str();
    // rfind from position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(text.rfind("$version quabrix-host $end\n"
                         "$comment fixture, tick 20000000 ns $end\n",
                         0),
              0u);
    // The last change is COUNT going to 300, which is 100101100 in binary; $ is its identifier
    // code.
    EXPECT_TRUE(
        text.ends_with("b100101100 $\n$comment 4 cycles recorded $end\n"))
        << text;
}

TEST(host_trace_stream, the_save_file_adds_every_signal_as_gtkwave_names_it)
{
    const std::vector<qxhost::trace_channel> channels = {{"OUT1", QX_BOOL},
                                                         {"T1.ET", QX_TIME},
                                                         {"LEVEL", QX_UINT},
                                                         {"RATIO", QX_REAL},
                                                         {"MASK", QX_WORD}};
    std::ostringstream out;
    // 10 s of 20 ms cycles: about a hundred cycles shown, 2 ms a pixel.
    qxhost::write_gtkwave_save(out, "out/run.vcd", "kestova9", 20 * kMs,
                               10'000 * kMs, channels);
    const std::string text = out.str();
    // The lines are looked up one by one, so their order is not tested. The dump file appears
    // without its directory, and the integer and bit-string signals carry a bit range such as
    // [15:0], while BOOL, TIME and REAL do not.
    for (const char *line :
         {"[dumpfile] \"run.vcd\"\n", "*-28.575425 -1\n",
          "[treeopen] kestova9.\n", "@24\nrun.tick[31:0]\n",
          "@28\nkestova9.OUT1\n", "@420\nkestova9.T1.ET\n",
          "@24\nkestova9.LEVEL[15:0]\n", "@24\nkestova9.RATIO\n",
          "@22\nkestova9.MASK[15:0]\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(qxhost::gtkwave_save_path("out/run.vcd"), "out/run.gtkw");
}

} // namespace
