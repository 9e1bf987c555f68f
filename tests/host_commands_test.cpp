// What an engineer types while a deliverable runs, the --force form, and
// which samples are shown.
#include "debug/log_reader.h"
#include "debug/sample_printer.h"
#include "live/commands.h"
#include "load/variable_patterns.h"
#include "plc_test.h"

namespace {

using qxhost::run_command;
using qxtest::plc_test;

// A row passes when the reply starts with the text given here, so a long reply can be pinned by
// its opening words alone, as the help row does. An empty text matches whatever comes back, which
// leaves the two blank-line rows checking only that nothing fails, quits or holds a newline.
struct typed_line {
    const char *line;
    bool failed;
    const char *reply;
};

// One engineer's session, line by line, on dorvik1.
const typed_line kSession[] = {
    {"", false, ""},
    {"   ", false, ""},
    {"watch AND_OUT1", false, "watching AND_OUT1"},
    {"force IN_A TRUE", false, "forced IN_A"},
    {"force IN_B  true \r", false, "forced IN_B"},
    {"force IN_B", true, "force wants a name and a value"},
    {"force", true, "force wants a variable name"},
    {"watch", true, "watch wants a variable name"},
    {"watch IN_A IN_B", true, "watch takes one name"},
    {"force IN_A maybe", true, "IN_A (BOOL): 'maybe' is not a BOOL"},
    {"force NOPE 1", true, "no variable named NOPE in dorvik1"},
    {"release SPARE1", true, "SPARE1 is not watched"},
    {"release AND_OUT1", true, "AND_OUT1 is not forced"},
    {"list", false, "watching: IN_A=TRUE (forced) IN_B=TRUE (forced) AND_OUT1"},
    {"release IN_B", false, "released IN_B"},
    {"list", false, "watching: IN_A=TRUE (forced) IN_B AND_OUT1"},
    {"write IN_A FALSE", true, "IN_A is forced: release it before writing"},
    {"write IN_B", true, "write wants a name and a value"},
    {"write IN_B maybe", true, "IN_B (BOOL): 'maybe' is not a BOOL"},
    {"write NOPE 1", true, "no variable named NOPE in dorvik1"},
    {"unwatch IN_B", false, "not watching IN_B"},
    {"jump IN_A", true, "unknown command jump"},
    {"log 2 valve test", false, "logged at level 2"},
    {"log 4 x", true, "log wants a level 0 to 3"},
    {"help", false, "commands: watch NAME"},
    {"release all", false, "released all"},
    {"list", false, "watching: IN_A AND_OUT1"},
    {"unwatch IN_A", false, "not watching IN_A"},
    {"unwatch and_out1", false, "not watching and_out1"},
    {"list", false, "watching nothing"},
    {"write IN_B TRUE", false, "wrote IN_B"},
    {"list", false, "watching: IN_B"},
};

// The rows share one session, so their order matters and a row can't be moved or dropped alone.
// "release AND_OUT1" gets "is not forced" rather than "is not watched" only because an earlier row
// watched it. The list rows also show that the order of typing is not kept: AND_OUT1 is watched
// first and listed last.
TEST_F(plc_test, host_commands_edit_the_watch_list_and_say_what_they_did)
{
    auto p = load("dorvik1");
    qxhost::debug_session session(p->lib());
    for (const typed_line &typed : kSession) {
        SCOPED_TRACE(typed.line);
        const qxhost::command_result result =
            run_command(session, p->api(), typed.line);
        EXPECT_FALSE(result.quit);
        EXPECT_EQ(result.failed, typed.failed);
        // Position 0 makes this a prefix test; a text found further along in the reply fails too.
        EXPECT_EQ(result.reply.find(typed.reply), 0u) << result.reply;
        EXPECT_EQ(result.reply.find('\n'), std::string::npos);
    }
    // Checked outside the table because the loop expects quit to be false for each row. The blanks
    // on both sides must be ignored.
    EXPECT_TRUE(run_command(session, p->api(), " quit ").quit);

    // The reader is made after the session has run and still finds what was logged before it
    // existed. One record is expected: "log 2 valve test" was accepted, while "log 4 x" was
    // refused and must leave nothing behind.
    const std::vector<qxhost::log_record> records =
        qxhost::log_reader(p->api()).poll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 2);
    EXPECT_EQ(records[0].text, "valve test");
}

// Several variables at once on kestova2 (a blinker over the TON block
// instance BLINK_TON1), each reply exactly.
const typed_line kPatterns[] = {
    {"watch OUT?", false, "watching OUT1 OUT2 OUT3"},
    {"watch blink_ton1", false,
     "watching BLINK_TON1.EN BLINK_TON1.ENO BLINK_TON1.IN BLINK_TON1.PT "
     "BLINK_TON1.Q BLINK_TON1.ET BLINK_TON1.MODE BLINK_TON1.IN_PREV "
     "BLINK_TON1.NOW BLINK_TON1.T_START"},
    {"unwatch BLINK_TON1.[EP]*", false,
     "not watching BLINK_TON1.EN BLINK_TON1.ENO BLINK_TON1.PT BLINK_TON1.ET"},
    {"unwatch BLINK_TON1.[!I]*", false,
     "not watching BLINK_TON1.Q BLINK_TON1.MODE BLINK_TON1.NOW "
     "BLINK_TON1.T_START"},
    {"unwatch BLINK_TON1.E*", true, "none of BLINK_TON1.E* is watched"},
    {"watch Q*", true, "no variable of kestova2 matches Q*"},
    {"watch OUTX", true,
     "no variable named OUTX in kestova2 (did you mean "
     "OUT1?)"},
    {"watch BLINK_TN1", true,
     "no variable named BLINK_TN1 in kestova2 (did you mean"},
    {"vars *RESET*", false, "RESET1 BOOL"},
    {"vars BLINK_TON1.?T", false, "BLINK_TON1.PT TIME\nBLINK_TON1.ET TIME"},
    {"vars NOPE*", true, "no variable of kestova2 matches NOPE*"},
    {"list", false,
     "watching: OUT1 OUT2 OUT3 BLINK_TON1.IN BLINK_TON1.IN_PREV"},
};

// The unwatch rows narrow one list step by step. Watching the block instance adds ten members;
// [EP]* takes off EN, ENO, PT and ET; [!I]* takes off Q, MODE, NOW and T_START, leaving IN and
// IN_PREV. EN matches [!I]* as well but is no longer watched, so the reply doesn't name it.
TEST_F(plc_test, host_commands_take_globs_and_block_instances)
{
    auto p = load("kestova2");
    qxhost::debug_session session(p->lib());
    for (const typed_line &typed : kPatterns) {
        SCOPED_TRACE(typed.line);
        const qxhost::command_result result =
            run_command(session, p->api(), typed.line);
        // There is no check for newlines here, since a vars reply puts each variable on its own
        // line.
        EXPECT_EQ(result.failed, typed.failed);
        EXPECT_EQ(result.reply.find(typed.reply), 0u) << result.reply;
    }
}

TEST(host_commands, globs_match_in_any_case_with_sets_and_stars)
{
    // The less obvious rows: a ] straight after the opening bracket belongs to the set, so "[]]"
    // matches "]"; a bracket that is never closed stands for itself, so "[ab" matches "[ab"; ?
    // needs one character, so "a?c" refuses "ac"; and a star may match nothing, even an empty
    // name.
    const struct {
        const char *glob;
        const char *name;
        bool matches;
    } cases[] = {
        {"*", "", true},           {"*", "A.B", true},
        {"a*", "ABC", true},       {"*c", "ABC", true},
        {"a?c", "abc", true},      {"a?c", "ac", false},
        {"[ab]x", "BX", true},     {"[!ab]x", "cx", true},
        {"[!ab]x", "ax", false},   {"[]]", "]", true},
        {"[ab", "[ab", true},      {"*.ET", "T1.ET", true},
        {"*.ET", "T1.ETX", false}, {"**x*", "abxc", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qxhost::glob_matches(c.glob, c.name), c.matches)
            << c.glob << " " << c.name;
}

TEST(host_commands, split_a_force_option_at_its_first_equals_sign)
{
    using assignment = std::pair<std::string, std::string>;
    EXPECT_EQ(qxhost::split_assignment("IN_A=TRUE"),
              (assignment{"IN_A", "TRUE"}));
    // Only the first equals sign splits, and the quotes stay in the value for the later decoding
    // by type.
    EXPECT_EQ(qxhost::split_assignment("NAME='a=b'"),
              (assignment{"NAME", "'a=b'"}));
    EXPECT_EQ(qxhost::split_assignment("IN_A="), (assignment{"IN_A", ""}));
    // An empty value is accepted above, but a missing equals sign or an empty name throws.
    for (const char *bad : {"IN_A", "=TRUE", ""})
        EXPECT_THROW(qxhost::split_assignment(bad), qxhost::session_error)
            << bad;
}

qxhost::debug_sample sample_of(uint32_t tick, const char *value)
{
    qxhost::debug_sample sample{tick, {}};
    // An empty text gives a sample without values. Otherwise B stays TRUE throughout, so A alone
    // decides whether two samples differ.
    if (*value)
        sample.values = {{"A", value}, {"B", "TRUE"}};
    return sample;
}

TEST(host_sample_printer, shows_changes_only_or_every_nth_sample)
{
    const qxhost::debug_sample samples[] = {
        sample_of(1, "1"), sample_of(2, "1"), sample_of(3, "2"),
        sample_of(4, ""),  sample_of(5, "2"), sample_of(6, "2"),
    };
    // With 0, tick 5 is shown although A is still 2 as at tick 3, because the empty sample at tick
    // 4 lies between them. With 2, the empty sample takes its turn in the count: ticks 1, 3 and 5
    // are shown, where skipping it would give 1, 3 and 6.
    const struct {
        uint32_t every;
        std::vector<std::string> lines;
    } cases[] = {
        {0, {"tick 1: A=1 B=TRUE", "tick 3: A=2 B=TRUE", "tick 5: A=2 B=TRUE"}},
        {1,
         {"tick 1: A=1 B=TRUE", "tick 2: A=1 B=TRUE", "tick 3: A=2 B=TRUE",
          "tick 5: A=2 B=TRUE", "tick 6: A=2 B=TRUE"}},
        {2, {"tick 1: A=1 B=TRUE", "tick 3: A=2 B=TRUE", "tick 5: A=2 B=TRUE"}},
        {4, {"tick 1: A=1 B=TRUE", "tick 5: A=2 B=TRUE"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.every);
        // The printer carries state from sample to sample, so each case needs a new one.
        qxhost::sample_printer printer(c.every);
        std::vector<std::string> lines;
        for (const qxhost::debug_sample &sample : samples) {
            if (std::string line = printer.line_for(sample); !line.empty())
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace
