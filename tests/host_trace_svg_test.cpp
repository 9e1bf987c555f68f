// The timing diagram: runs of equal values merged, one lane per variable
// in the order asked for, a square wave's path for a known sequence, a
// numeric lane's scale, and a long recording staying small.
#include "host_trace_fixture.h"
#include "trace/timing_axis.h"
#include "trace/timing_runs.h"
#include "trace/timing_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using qxtest::kMs;
using qxtest::sample_of;

// Draws recordings as SVG text and checks the parts by plain string search, without an XML parser.
// svg_of makes the picture, lane cuts out one variable's group, and all_after and element_texts
// collect attribute values or element contents from either. These helpers rely on how the writer
// spells its elements, including attribute order, so a harmless change of markup can fail a test.
// Runs and axis marks are also tested directly, without drawing.
std::string svg_of(const qxhost::trace_recorder &trace,
                   const std::vector<std::string> &names = {})
{
    std::ostringstream out;
    qxhost::write_timing_svg(trace, names, out);
    return out.str();
}

// Every text that follows start in text, up to the next end character.
std::vector<std::string> all_after(const std::string &text,
                                   const std::string &start, char end)
{
    std::vector<std::string> found;
    // The search resumes one character after the last match, so the results come in document
    // order.
    for (size_t at = text.find(start); at != std::string::npos;
         at = text.find(start, at + 1)) {
        const size_t from = at + start.size();
        found.push_back(text.substr(from, text.find(end, from) - from));
    }
    return found;
}

// The contents of every element that opens with opening.
std::vector<std::string> element_texts(const std::string &text,
                                       const std::string &opening)
{
    std::vector<std::string> found;
    for (size_t at = text.find(opening); at != std::string::npos;
         at = text.find(opening, at + 1)) {
        // Skips the attributes that follow opening: the contents begin after the next > and end at
        // the next <, so nested elements would cut them short.
        const size_t from = text.find('>', at) + 1;
        found.push_back(text.substr(from, text.find('<', from) - from));
    }
    return found;
}

// The element of the lane named name.
std::string lane(const std::string &svg, const std::string &name)
{
    // The closing quote is part of the search, so a lane whose name merely begins with name does
    // not match.
    const size_t start =
        svg.find("<g class=\"lane\" data-name=\"" + name + "\"");
    // An unknown lane gives an empty string, in which later searches find nothing.
    if (start == std::string::npos)
        return {};
    // The lane ends at the first </g>, which holds as long as lanes contain no groups of their
    // own.
    return svg.substr(start, svg.find("</g>", start) - start);
}

TEST(host_trace_svg, merges_consecutive_equal_values_into_runs)
{
    const qxhost::trace_recorder trace = qxtest::two_bools_and_an_int();
    struct expected_run {
        int64_t start_ms, end_ms;
        bool high;
    };
    // IN_A is 0 at 20 ms, 1 at 40 and 60 ms and 0 at 100 ms. The missed cycle at 80 ms does not
    // split the middle run, which lasts until the next sample, and the last run gets one tick of
    // 20 ms, ending at 120 ms.
    const std::vector<expected_run> expected = {
        {20, 40, false}, {40, 100, true}, {100, 120, false}};
    const std::vector<qxhost::value_run> runs = qxhost::runs_of(trace, 0);
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].start_ns, expected[i].start_ms * kMs) << i;
        EXPECT_EQ(runs[i].end_ns, expected[i].end_ms * kMs) << i;
        EXPECT_EQ((*runs[i].value)[0] != 0, expected[i].high) << i;
    }
}

TEST(host_trace_svg, draws_one_lane_per_variable_with_a_square_wave_for_a_bool)
{
    const std::string svg = svg_of(qxtest::two_bools_and_an_int());
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""),
              std::string::npos);
    // The last seven characters are the closing tag and its line end, so nothing may follow the
    // picture.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_EQ(all_after(svg, "<g class=\"lane\" data-name=\"", '"'),
              (std::vector<std::string>{"IN_A", "IN_B", "COUNT"}));
    // 100 ms over 900 px after a 110 px name column; the first lane's
    // wave runs between y 44 (TRUE) and 62 (FALSE).
    EXPECT_EQ(all_after(lane(svg, "IN_A"), "<path class=\"wave\" d=\"", '"'),
              (std::vector<std::string>{"M110 62H290V44H830V62H1010"}));
    EXPECT_NE(lane(svg, "IN_A").find(">IN_A</text>"), std::string::npos);
    // The INT lane writes its highest and lowest value at the left.
    EXPECT_EQ(element_texts(lane(svg, "COUNT"), "<text class=\"scale\""),
              (std::vector<std::string>{"300", "-2"}));
    // Time marks in seconds along the axis.
    for (const char *mark : {">0.02<", ">0.06<", ">0.1<", ">time (s)<"})
        EXPECT_NE(svg.find(mark), std::string::npos) << mark;
}

TEST(host_trace_svg, draws_the_variables_asked_for_in_that_order)
{
    // Names match without regard to case, and the lanes carry the recorded spelling. A name that
    // was not recorded still gets a lane, but without a path.
    const std::string svg =
        svg_of(qxtest::two_bools_and_an_int(), {"count", "in_b", "NOPE"});
    EXPECT_EQ(all_after(svg, "<g class=\"lane\" data-name=\"", '"'),
              (std::vector<std::string>{"COUNT", "IN_B", "NOPE"}));
    EXPECT_EQ(lane(svg, "NOPE").find("<path"), std::string::npos);
}

TEST(host_trace_svg, draws_thousands_of_cycles_as_one_step_per_change)
{
    // OUT changes every 100 cycles: 3000 cycles make 30 blocks and so 29 steps. LEVEL is tick /
    // 500 in whole numbers, which goes from 0 to 6 in 6 steps, the last at tick 3000.
    qxhost::trace_recorder trace("long", 20 * kMs);
    for (uint32_t tick = 1; tick <= 3000; ++tick)
        trace.record(
            sample_of(tick, {{"OUT", QX_BOOL,
                              (tick - 1) / 100 % 2 ? "TRUE" : "FALSE"},
                             {"LEVEL", QX_UINT, std::to_string(tick / 500)}}),
            tick * 20 * kMs);
    const std::string svg = svg_of(trace);
    // The space before d keeps attributes that merely end in d, such as an id, from matching.
    const std::vector<std::string> paths = all_after(svg, " d=\"", '"');
    ASSERT_EQ(paths.size(), 2u);
    // Each V in a path is one vertical step, so counting them counts the changes drawn.
    EXPECT_EQ(std::count(paths[0].begin(), paths[0].end(), 'V'), 29);
    EXPECT_EQ(std::count(paths[1].begin(), paths[1].end(), 'V'), 6);
    EXPECT_LT(svg.size(), 8000u);
}

TEST(host_trace_svg, marks_the_axis_at_round_seconds)
{
    struct axis_case {
        int64_t start_ms, end_ms;
        std::vector<std::string> labels;
    };
    // Marks lie on multiples of a round step, not at offsets from the start. For 65 s a step of 5
    // s would take 14 marks, more than the 12 passed below, and 10 s takes 7, the end itself
    // staying unmarked. A span of no length has no marks.
    const axis_case cases[] = {
        {0, 8000, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
        {20,
         120,
         {"0.02", "0.03", "0.04", "0.05", "0.06", "0.07", "0.08", "0.09", "0.1",
          "0.11", "0.12"}},
        {0, 65000, {"0", "10", "20", "30", "40", "50", "60"}},
        {5, 5, {}},
    };
    for (const axis_case &c : cases) {
        std::vector<std::string> labels;
        for (const qxhost::axis_mark &mark :
             qxhost::axis_marks(c.start_ms * kMs, c.end_ms * kMs, 12))
            labels.push_back(mark.label);
        EXPECT_EQ(labels, c.labels) << c.start_ms << " " << c.end_ms;
    }
}

} // namespace
