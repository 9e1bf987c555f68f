// The CSV trace: rows of a small recording, a value of every family as a
// spreadsheet reads it, quoting, and empty fields for variables not
// sampled.
#include "host_trace_fixture.h"
#include "trace/trace_csv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using qxtest::kMs;
using qxtest::sample_of;

// Renders hand-made recordings as CSV and compares whole texts, so that column order, line ends
// and quoting are pinned together. csv_of runs write_csv into a string for the tests that need a
// recording, while the table of single values goes to csv_value as sampled bytes, without a
// recorder.
std::string csv_of(const qxhost::trace_recorder &trace)
{
    std::ostringstream out;
    qxhost::write_csv(trace, out);
    return out.str();
}

TEST(host_trace_csv, writes_a_header_and_one_row_per_recorded_cycle)
{
    // Tick 4 is the missed cycle: the row of tick 5 follows that of tick 3 with its own time, 5 *
    // 20 ms = 0.100 s, and no row fills the gap.
    EXPECT_EQ(csv_of(qxtest::two_bools_and_an_int()),
              "tick,time_s,IN_A,IN_B,COUNT\n"
              "1,0.020,0,0,0\n"
              "2,0.040,1,0,0\n"
              "3,0.060,1,1,-2\n"
              "5,0.100,0,1,300\n");
}

struct csv_case {
    uint32_t type_code;
    const char *text;
    const char *field;
};

// Numbers lose their base prefix, so 16#FFFF becomes 65535. TIME becomes seconds with at least
// three decimals: T#1h gives 3600.000, while -1ns needs nine.
const csv_case kCases[] = {
    {QX_BOOL, "TRUE", "1"},
    {QX_SINT, "-128", "-128"},
    {QX_LINT, "-9223372036854775808", "-9223372036854775808"},
    {QX_ULINT, "18446744073709551615", "18446744073709551615"},
    {QX_WORD, "16#FFFF", "65535"},
    {QX_REAL, "0.1", "0.1"},
    {QX_LREAL, "-2e-3", "-0.002"},
    {QX_TIME, "T#1s300ms", "1.300"},
    {QX_TIME, "-1ns", "-0.000000001"},
    {QX_TIME, "T#1h", "3600.000"},
    {QX_DATE, "D#2024-01-31", "2024-01-31"},
    {QX_TOD, "TOD#12:30:00.25", "12:30:00.25"},
    {QX_DT, "DT#2024-01-31-12:30:00", "2024-01-31 12:30:00"},
    {QX_STRING, "'plain text'", "plain text"},
    {QX_STRING, "'a,b'", "\"a,b\""},
    {QX_STRING, "'say $'hi$' \"now\"'", "\"say 'hi' \"\"now\"\"\""},
    {QX_STRING, "'two$Nlines'", "\"two\nlines\""},
    {QX_STRING, "''", ""},
};

TEST(host_trace_csv, writes_each_type_as_a_spreadsheet_reads_it)
{
    for (const csv_case &c : kCases) {
        SCOPED_TRACE(c.text);
        const qxhost::debug_sample sample =
            sample_of(1, {{"X", c.type_code, c.text}});
        EXPECT_EQ(qxhost::csv_value(c.type_code, sample.raw[0].bytes), c.field);
    }
}

TEST(host_trace_csv, leaves_a_field_empty_where_a_variable_was_not_sampled)
{
    qxhost::trace_recorder trace("fixture", 20 * kMs);
    trace.record(sample_of(1, {{"A", QX_BOOL, "TRUE"}}), 20 * kMs);
    // B,C joins in the second cycle, so the row of tick 1 must end in an empty field. The comma in
    // its name makes the header quote it.
    trace.record(sample_of(2, {{"A", QX_BOOL, "TRUE"}, {"B,C", QX_INT, "5"}}),
                 40 * kMs);
    trace.record(sample_of(3, {{"B,C", QX_INT, "6"}}), 60 * kMs);
    // The wake-up at stop carries no values and adds no row.
    trace.record(qxhost::debug_sample{3, {}}, 61 * kMs);
    EXPECT_EQ(csv_of(trace), "tick,time_s,A,\"B,C\"\n"
                             "1,0.020,1,\n"
                             "2,0.040,1,5\n"
                             "3,0.060,,6\n");
}

} // namespace
