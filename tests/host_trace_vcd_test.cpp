// The VCD trace: the whole file of a small recording line by line, scopes
// for instance members, each type's encoding, variables that join late,
// and identifier codes.
#include "host_trace_fixture.h"
#include "trace/trace_vcd.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using qxtest::kMs;
using qxtest::sample_of;

// Writes recordings as VCD text and compares it line by line, so a failure shows the line that
// differs. vcd_lines runs write_vcd and splits the result with lines_of. The expected lists depend
// on identifier codes, which are given out in the order variables join the recording, after the !
// of the tick.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> vcd_lines(const qxhost::trace_recorder &trace)
{
    std::ostringstream out;
    qxhost::write_vcd(trace, out);
    return lines_of(out.str());
}

TEST(host_trace_vcd, writes_the_header_then_only_the_changes_of_each_cycle)
{
    // Time stamps are nanoseconds. The first cycle dumps each signal; later ones list the tick and
    // what changed. At 60 ms IN_A stays 1 and is left out, while COUNT becomes -2, written as 16
    // bits of two's complement. No stamp stands for the missed cycle at 80 ms.
    const std::vector<std::string> expected = {
        "$version quabrix-host $end",
        "$comment fixture, tick 20000000 ns, 4 cycles recorded $end",
        "$timescale 1 ns $end",
        "$scope module run $end",
        "$var wire 32 ! tick $end",
        "$upscope $end",
        "$scope module fixture $end",
        "$var wire 1 \" IN_A $end",
        "$var wire 1 # IN_B $end",
        "$var integer 16 $ COUNT $end",
        "$upscope $end",
        "$enddefinitions $end",
        "#20000000",
        "$dumpvars",
        "b1 !",
        "0\"",
        "0#",
        "b0 $",
        "$end",
        "#40000000",
        "b10 !",
        "1\"",
        "#60000000",
        "b11 !",
        "1#",
        "b1111111111111110 $",
        "#100000000",
        "b101 !",
        "0\"",
        "b100101100 $",
    };
    EXPECT_EQ(vcd_lines(qxtest::two_bools_and_an_int()), expected);
}

TEST(host_trace_vcd, nests_members_in_scopes_and_encodes_every_family)
{
    qxhost::trace_recorder trace("kestova9", 20 * kMs);
    // The order here sets the codes: LABEL gets \", T1.Q #, T1.ET $, RATIO % and MASK &. LEVEL
    // joins later and gets '.
    trace.record(sample_of(7, {{"LABEL", QX_STRING, "'Hi'"},
                               {"T1.Q", QX_BOOL, "TRUE"},
                               {"T1.ET", QX_TIME, "T#1s300ms"},
                               {"RATIO", QX_REAL, "1.5"},
                               {"MASK", QX_WORD, "16#8001"}}),
                 140 * kMs);
    // LEVEL joins in the second cycle, MASK leaves; the REAL and the
    // STRING do not change.
    trace.record(sample_of(8, {{"LABEL", QX_STRING, "'Hi'"},
                               {"LEVEL", QX_UINT, "7"},
                               {"T1.Q", QX_BOOL, "FALSE"},
                               {"T1.ET", QX_TIME, "-1ns"},
                               {"RATIO", QX_REAL, "1.5"}}),
                 160 * kMs);
    const std::vector<std::string> lines = vcd_lines(trace);
    // The first six lines are the version, comment and timescale and the three lines of the tick's
    // scope. The eleven after them declare the variables, and the changes begin at index 17.
    const std::vector<std::string> scopes(lines.begin() + 6,
                                          lines.begin() + 17);
    // Plain variables come before the nested scope of T1, so the codes are out of order here.
    // LABEL has 1008 bits, 126 characters of 8.
    const std::vector<std::string> expected_scopes = {
        "$scope module kestova9 $end",
        "$var wire 1008 \" LABEL $end",
        "$var real 64 % RATIO $end",
        "$var wire 16 & MASK $end",
        "$var wire 16 ' LEVEL $end",
        "$scope module T1 $end",
        "$var wire 1 # Q $end",
        "$var integer 64 $ ET $end",
        "$upscope $end",
        "$upscope $end",
        "$enddefinitions $end",
    };
    EXPECT_EQ(scopes, expected_scopes);
    const std::vector<std::string> changes(lines.begin() + 17, lines.end());
    // A variable without a sample in a cycle is x: LEVEL before it joins, MASK after it leaves.
    // TIME is one 64-bit count of nanoseconds, so -1ns is 64 ones.
    const std::vector<std::string> expected_changes = {
        "#140000000",
        "$dumpvars",
        "b111 !",
        "b100100001101001 \"", // 'H' 'i', leading zeros left out
        "1#",
        "b1001101011111000110110100000000 $",
        "r1.5 %",
        "b1000000000000001 &",
        "bx '",
        "$end",
        "#160000000",
        "b1000 !",
        "0#",
        "b" + std::string(64, '1') + " $",
        "bx &",
        "b111 '",
    };
    EXPECT_EQ(changes, expected_changes);
}

TEST(host_trace_vcd, identifier_codes_are_printable_and_distinct)
{
    EXPECT_EQ(qxhost::vcd_identifier(0), "!");
    // The characters from ! to ~ number 94, so 93 is the last index with a one-character code.
    EXPECT_EQ(qxhost::vcd_identifier(93), "~");
    std::set<std::string> seen;
    // Codes of one and two characters number 94 + 94 * 94 = 8930, so 20000 also reaches longer
    // ones.
    for (size_t n = 0; n < 20000; ++n) {
        const std::string code = qxhost::vcd_identifier(n);
        for (char c : code)
            ASSERT_TRUE(c >= '!' && c <= '~') << n;
        // insert reports false for a code already in the set, which would merge two signals in a
        // viewer.
        ASSERT_TRUE(seen.insert(code).second) << n;
    }
}

} // namespace
