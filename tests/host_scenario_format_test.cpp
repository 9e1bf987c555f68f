// Scenario text: the lines an engineer writes and what they become, and the
// one-line reason, with file and line, for each kind of malformed line.
#include "sim/scenario_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using qxhost::moment;
using qxhost::parse_scenario;
using qxhost::scenario_error;
using qxhost::step_kind;

// The flag in front tells the two sorts of moment apart: false for a cycle number, true for
// nanoseconds after the start. The field not in use stays 0, so that a whole moment can be
// compared with ==.
moment cycle(uint64_t c) { return {false, c, 0}; }
moment at_ns(int64_t ns) { return {true, 0, ns}; }

// One line of scenario text and the step it must become. A line without a moment leaves at and
// until empty, and a single moment leaves until empty. An action without a value gives an empty
// string.
struct good_line {
    const char *text;
    step_kind kind;
    std::optional<moment> at, until;
    const char *name;
    const char *value;
};

// Times are expected in nanoseconds, so 2.4s is 2400000000 and T#1m30s is 90000000000. Action
// words are read in either case, while a variable name is kept as it was typed. The two ends of a
// range may be of different sorts, as in 20ms..5, since the parser has no period with which to
// turn one into the other.
const good_line kGood[] = {
    {"watch OUT1", step_kind::watch, {}, {}, "OUT1", ""},
    {"@6 force TIMER_IN TRUE",
     step_kind::force,
     cycle(6),
     {},
     "TIMER_IN",
     "TRUE"},
    {"  @6   FORCE  timer_in   1  ",
     step_kind::force,
     cycle(6),
     {},
     "timer_in",
     "1"},
    {"@6 write IN_A TRUE", step_kind::write, cycle(6), {}, "IN_A", "TRUE"},
    {"@2.4s release IN_A",
     step_kind::release,
     at_ns(2400000000),
     {},
     "IN_A",
     ""},
    {"@T#1m30s release all",
     step_kind::release_all,
     at_ns(90000000000),
     {},
     "all",
     ""},
    {"@106 expect OUT1 TRUE",
     step_kind::expect,
     cycle(106),
     {},
     "OUT1",
     "TRUE"},
    {"@100..149 expect OUT1 FALSE # held", step_kind::expect, cycle(100),
     cycle(149), "OUT1", "FALSE"},
    {"@2s..3s expect LEVEL 16384", step_kind::expect, at_ns(2000000000),
     at_ns(3000000000), "LEVEL", "16384"},
    {"@20ms..5 expect OUT1 TRUE", step_kind::expect, at_ns(20000000), cycle(5),
     "OUT1", "TRUE"},
    // '#' inside a value is no comment; the rest of the line is the value.
    {"@3 force MOISTURE_RAW 16#FFC0",
     step_kind::force,
     cycle(3),
     {},
     "MOISTURE_RAW",
     "16#FFC0"},
    {"@3 expect PT T#1s300ms  # a comment",
     step_kind::expect,
     cycle(3),
     {},
     "PT",
     "T#1s300ms"},
    {"@3 force NAME 'two # words$' # and $$' # a comment",
     step_kind::force,
     cycle(3),
     {},
     "NAME",
     "'two # words$' # and $$'"},
};

TEST(host_scenario_format, reads_each_kind_of_step)
{
    for (const good_line &g : kGood) {
        SCOPED_TRACE(g.text);
        const qxhost::scenario s = parse_scenario(g.text, "good.scenario");
        // This one is an ASSERT because steps[0] is read right after it.
        ASSERT_EQ(s.steps.size(), 1u);
        const qxhost::scenario_step &step = s.steps[0];
        // Each text is a single line, so the step's line is 1, which also shows that lines count
        // from 1.
        EXPECT_EQ(step.line, 1);
        EXPECT_EQ(step.kind, g.kind);
        EXPECT_EQ(step.at, g.at);
        EXPECT_EQ(step.until, g.until);
        EXPECT_EQ(step.name, g.name);
        EXPECT_EQ(step.value, g.value);
    }
}

TEST(host_scenario_format, skips_blank_and_comment_lines_and_counts_them)
{
    const qxhost::scenario s = parse_scenario(
        "# kestova1\n\n   \t\n@6 force TIMER_IN TRUE\r\n# more\n@106 expect "
        "OUT1 TRUE",
        "lines.scenario");
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.file, "lines.scenario");
    EXPECT_EQ(s.steps[0].line, 4);
    EXPECT_EQ(s.steps[0].value, "TRUE");
    EXPECT_EQ(s.steps[1].line, 6);
}

TEST(host_scenario_format, skips_a_byte_order_mark_at_the_start_only)
{
    // The three bytes are the UTF-8 byte order mark. Had they stayed in the text, the first word
    // would not be read as watch.
    const qxhost::scenario s =
        parse_scenario("\xEF\xBB\xBFwatch OUT1\n@2 expect OUT1 TRUE", "bom");
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.steps[0].kind, step_kind::watch);
    EXPECT_EQ(s.steps[0].line, 1);
    EXPECT_THROW(parse_scenario("watch OUT1\n\xEF\xBB\xBFwatch OUT2", "bom"),
                 scenario_error);
}

struct bad_line {
    const char *text;
    const char *reason;
};

// The reason alone, without file and line, which the test puts in front. Where a part of the
// moment is empty, as in "@ force" or "@5.. expect", the quotes in the message are empty too.
// Cycle 1234567890 would fit in 32 bits but is refused all the same, so the parser's limit lies
// below that of the type.
const bad_line kBad[] = {
    {"@12", "an action must follow the moment"},
    {"@12 push IN_A",
     "unknown action 'push' (watch, force, write, release or expect)"},
    {"force IN_A TRUE", "force needs a moment before it, as in @12 force"},
    {"@0 force IN_A TRUE", "cycles count from 1"},
    {"@ force IN_A TRUE", "'' is neither a cycle (120) nor a time (2.4s)"},
    {"@12x force IN_A TRUE",
     "'12x' is neither a cycle (120) nor a time (2.4s)"},
    {"@1234567890 expect IN_A TRUE", "cycle 1234567890 is out of range"},
    {"@-2s force IN_A TRUE", "a time must lie after the start"},
    {"@0s force IN_A TRUE", "a time must lie after the start"},
    {"@12 force", "force needs a variable name"},
    {"@12 force IN_A", "force IN_A needs a value"},
    {"@12 expect OUT1", "expect OUT1 needs a value"},
    {"@12 write IN_A", "write IN_A needs a value"},
    {"write IN_A TRUE", "write needs a moment before it, as in @12 write"},
    {"@12 release IN_A TRUE", "release takes one name, not 'TRUE'"},
    {"@12 watch IN_A", "watch takes no moment: it lasts the whole run"},
    {"watch IN_A IN_B", "watch takes one name, not 'IN_B'"},
    {"@5..9 force IN_A TRUE", "only expect takes a range of cycles"},
    {"@9..5 expect IN_A TRUE", "the range ends before it starts"},
    {"@3s..2s expect IN_A TRUE", "the range ends before it starts"},
    {"@5.. expect IN_A TRUE", "'' is neither a cycle (120) nor a time (2.4s)"},
    {"stamp T#1s", "stamp needs one cycle before it, as in @12 stamp T#241ms"},
    {"@2s stamp T#1s",
     "stamp needs one cycle before it, as in @12 stamp T#241ms"},
    {"@5..9 stamp T#1s",
     "stamp needs one cycle before it, as in @12 stamp T#241ms"},
    {"@5 stamp", "stamp needs a time, as in @12 stamp T#241ms"},
    {"@5 origin 12.5", "origin takes no moment: it is the start"},
    {"reply '42'", "reply needs one cycle before it, as in @12 reply '42'"},
    {"@5 reply", "reply needs a text, as in @12 reply '42'"},
    {"origin",
     "origin needs the seconds since 1970, as in origin 1766352300.120"},
};

TEST(host_scenario_format, a_malformed_line_gives_its_file_line_and_reason)
{
    for (const bad_line &b : kBad) {
        SCOPED_TRACE(b.text);
        const std::string text = std::string("# first\n@1 expect A TRUE\n") +
                                 b.text + "\n@4 expect A TRUE\n";
        try {
            parse_scenario(text, "dir/bad.scenario");
            // Reached when nothing was thrown. It marks the test as failed but lets the loop go on
            // to the other lines.
            ADD_FAILURE() << "accepted";
        } catch (const scenario_error &e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("dir/bad.scenario:3: ") + b.reason);
        }
    }
}

// Gives the message with which reading a file is refused. A file that is read gives "accepted",
// which matches neither expected message and so shows up as a failure.
std::string read_refusal(const std::string &path)
{
    try {
        qxhost::read_scenario(path);
    } catch (const scenario_error &e) {
        return e.what();
    }
    return "accepted";
}

TEST(host_scenario_format, a_missing_file_or_a_folder_is_named)
{
    EXPECT_EQ(read_refusal("no/such.scenario"),
              "cannot read scenario no/such.scenario");
    // The temporary folder exists on the machine that runs the test, so no folder has to be made.
    // The expected message is built from the same string, whatever form the path has there.
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(read_refusal(folder),
              "scenario " + folder + " is a folder, not a file");
}

} // namespace
