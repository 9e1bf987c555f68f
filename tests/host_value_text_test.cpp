// Value texts of every base type: what an engineer may write, how it is
// shown back, the bytes it becomes, and the one-line reason when it does not
// fit its type.
#include "values/value_text.h"

#include "quabrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qxhost::format_value;
using qxhost::parse_value;

// Drives parse_value and format_value, the two directions between literal text and a variable's
// bytes, from tables of cases. Accepted texts go through both and must come back in one normal
// form; other tests pin the bytes between them, the reasons for rejection and the display of bytes
// that no text yields. A new literal form or type is mostly a matter of adding rows. The scoped
// traces name the row, since the loops share their checks.
struct shown_case {
    uint32_t code;
    const char *text;
    const char *shown;
};

// Parsed, then formatted: limits of every type and each accepted form.
const shown_case kShown[] = {
    {QX_BOOL, "TRUE", "TRUE"},
    {QX_BOOL, "false", "FALSE"},
    {QX_BOOL, "True", "TRUE"},
    {QX_BOOL, "1", "TRUE"},
    {QX_BOOL, " 0 ", "FALSE"},
    {QX_SINT, "-128", "-128"},
    {QX_SINT, "127", "127"},
    {QX_SINT, "+5", "5"},
    {QX_SINT, "16#7F", "127"},
    {QX_SINT, "2#0111_1111", "127"},
    {QX_INT, "-32768", "-32768"},
    {QX_INT, "32_767", "32767"},
    {QX_DINT, "-2147483648", "-2147483648"},
    {QX_DINT, "8#17", "15"},
    {QX_LINT, "-9223372036854775808", "-9223372036854775808"},
    {QX_LINT, "9223372036854775807", "9223372036854775807"},
    {QX_USINT, "255", "255"},
    {QX_USINT, "-0", "0"},
    {QX_UINT, "65535", "65535"},
    {QX_UDINT, "4294967295", "4294967295"},
    {QX_ULINT, "18446744073709551615", "18446744073709551615"},
    {QX_ULINT, "16#FFFF_FFFF_FFFF_FFFF", "18446744073709551615"},
    {QX_BYTE, "255", "16#FF"},
    {QX_WORD, "16#ff", "16#00FF"},
    {QX_WORD + QX_ACCESS_POINTER, "16#1", "16#0001"},
    {QX_DWORD, "2#1", "16#00000001"},
    {QX_LWORD, "16#DEAD_BEEF", "16#00000000DEADBEEF"},
    {QX_REAL, "1.5", "1.5"},
    {QX_REAL, "-2e3", "-2000.0"},
    {QX_REAL, "0.1", "0.1"},
    {QX_REAL, "12", "12.0"},
    {QX_REAL, "3.4028235e38", "3.4028235e+38"},
    {QX_LREAL, "1e300", "1e+300"},
    {QX_LREAL, "-0.25E-2", "-0.0025"},
    {QX_LREAL + QX_ACCESS_OUTPUT, "1_000.5", "1000.5"},
    {QX_TIME, "T#1s300ms", "T#1s300ms"},
    {QX_TIME, "TIME#-2.5s", "T#-2s500ms"},
    {QX_TIME, "t#1h2m", "T#1h2m"},
    {QX_TIME, "T#1.5h", "T#1h30m"},
    {QX_TIME, "T#90m", "T#1h30m"},
    {QX_TIME, "T#1d_2h", "T#1d2h"},
    {QX_TIME, "T#1us1ns", "T#1us1ns"},
    {QX_TIME, "250ms", "T#250ms"},
    {QX_TIME, "T#0s", "T#0s"},
    {QX_TIME, "T#24855d3h14m7s", "T#24855d3h14m7s"},
    {QX_DATE, "D#2024-01-31", "D#2024-01-31"},
    {QX_DATE, "date#1970-01-01", "D#1970-01-01"},
    {QX_DATE, "2024-02-29", "D#2024-02-29"},
    {QX_DATE, "D#1901-12-14", "D#1901-12-14"},
    {QX_DATE, "D#2038-01-19", "D#2038-01-19"},
    {QX_TOD, "TOD#12:30:00", "TOD#12:30:00"},
    {QX_TOD, "TIME_OF_DAY#23:59:59.5", "TOD#23:59:59.5"},
    {QX_TOD, "tod#00:00:00", "TOD#00:00:00"},
    {QX_DT, "DT#2024-01-31-12:30:00", "DT#2024-01-31-12:30:00"},
    {QX_DT, "DT#1970-01-01-00:00:00.001", "DT#1970-01-01-00:00:00.001"},
    {QX_DT, "DATE_AND_TIME#2038-01-19-03:14:07", "DT#2038-01-19-03:14:07"},
    {QX_DT, "DT#1901-12-13-20:45:52", "DT#1901-12-13-20:45:52"},
    {QX_STRING, "'hello world'", "'hello world'"},
    {QX_STRING, "''", "''"},
    {QX_STRING, "'it$'s'", "'it$'s'"},
    {QX_STRING, "'a$$b'", "'a$$b'"},
    {QX_STRING, "'$41$n$t'", "'A$N$T'"},
    {QX_STRING + QX_ACCESS_OUTPUT, "'x'", "'x'"},
};

// The text shown need not be the text given: T#90m comes back as T#1h30m and a BYTE of 255 as
// 16#FF. The limits are part of the table: T#24855d3h14m7s is 2147483647 s, the most that 32
// signed bits of seconds hold.
TEST(host_value_text, parses_and_shows_every_type)
{
    for (const shown_case &c : kShown) {
        SCOPED_TRACE(std::string(qx_type_name(c.code)) + " " + c.text);
        const std::vector<uint8_t> bytes = parse_value(c.code, c.text);
        // Parsing yields the full size of the type, even for a short STRING, whose unused rest is
        // padding. A sample is cut shorter; see sampled_size below.
        EXPECT_EQ(bytes.size(), qx_type_size(c.code));
        EXPECT_EQ(format_value(c.code, bytes), c.shown);
    }
}

TEST(host_value_text, shows_a_string_of_126_characters)
{
    // A STRING takes 127 bytes, one of them the length, which leaves 126 for characters.
    const std::string longest = "'" + std::string(126, 'x') + "'";
    EXPECT_EQ(format_value(QX_STRING, parse_value(QX_STRING, longest)),
              longest);
}

// One text and the exact bytes it must become, lowest byte first.
struct bytes_case {
    uint32_t code;
    const char *text;
    std::vector<uint8_t> bytes;
};

// The layout a variable holds: little-endian, TIME-like types as seconds
// then nanoseconds of one sign, STRING as length byte and padded body.
TEST(host_value_text, lays_values_out_as_the_variable_holds_them)
{
    // T#-2.5s is -2 s and -500000000 ns, both negative: FE FF FF FF and 00 9B 32 E2. A DATE is the
    // seconds of its midnight since 1970, so 1970-01-02 is 86400, or 16#15180, and its nanoseconds
    // are 0.
    const bytes_case cases[] = {
        {QX_INT, "-2", {0xFE, 0xFF}},
        {QX_UDINT, "16#01020304", {4, 3, 2, 1}},
        {QX_REAL, "1.5", {0x00, 0x00, 0xC0, 0x3F}},
        {QX_LREAL, "1", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {QX_TIME, "T#-2.5s", {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x9B, 0x32, 0xE2}},
        {QX_DATE, "D#1970-01-02", {0x80, 0x51, 0x01, 0, 0, 0, 0, 0}},
        {QX_TOD, "TOD#00:00:01.5", {1, 0, 0, 0, 0x00, 0x65, 0xCD, 0x1D}},
    };
    for (const bytes_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_value(c.code, c.text), c.bytes);
    }
    // Starting from zeros covers the padding too: 'ab' must leave the 124 bytes after its two
    // characters at 0.
    std::vector<uint8_t> text(127, 0);
    text[0] = 2;
    text[1] = 'a';
    text[2] = 'b';
    EXPECT_EQ(parse_value(QX_STRING, "'ab'"), text);
}

// A text that must be refused and a fragment of the reason, so that the rest of the wording can
// change freely.
struct error_case {
    uint32_t code;
    const char *text;
    const char *reason;
};

// Several rows lie one step past a limit that the table above accepts. A based literal is a value,
// not a bit pattern, so 16#80 is 128 and too large for SINT. 3.40282357e38 would round past the
// largest REAL, while 3.4028235e38 rounds to it. The midnight of 1901-12-13 comes before the
// earliest DT, 20:45:52 that day, so the first DATE is the 14th.
const error_case kErrors[] = {
    {QX_BOOL, "yes", "is not a BOOL"},
    {QX_BOOL, "2", "is not a BOOL"},
    {QX_BOOL, "", "no value given"},
    {QX_SINT, "128", "outside SINT (-128..127)"},
    {QX_SINT, "-129", "outside SINT"},
    {QX_SINT, "16#80", "outside SINT"},
    {QX_SINT, "-16#1", "takes no sign"},
    {QX_INT, "10#5", "no known base"},
    {QX_INT, "0x10", "not an integer literal"},
    {QX_INT, "12x", "not an integer literal"},
    {QX_INT, "1__0", "not an integer literal"},
    {QX_INT, "_1", "not an integer literal"},
    {QX_INT, "1_", "not an integer literal"},
    {QX_INT, "1.5", "not an integer literal"},
    {QX_INT, "16#", "not an integer literal"},
    {QX_USINT, "-1", "outside USINT (0..255)"},
    {QX_ULINT, "18446744073709551616", "outside ULINT"},
    {QX_LINT, "-9223372036854775809", "outside LINT"},
    {QX_BYTE, "256", "outside BYTE"},
    {QX_WORD, "16#1_0000", "outside WORD"},
    {QX_REAL, "1e39", "outside the range of REAL"},
    {QX_REAL, "3.40282357e38", "outside the range of REAL"},
    {QX_LREAL, "1e400", "outside the range of LREAL"},
    {QX_REAL, "abc", "not a real literal"},
    {QX_REAL, "1.", "not a real literal"},
    {QX_REAL, ".5", "not a real literal"},
    {QX_REAL, "1e", "not a real literal"},
    {QX_REAL, "inf", "not a real literal"},
    {QX_LREAL, "nan", "not a real literal"},
    {QX_REAL, "1.5.2", "not a real literal"},
    {QX_TIME, "T#", "has no duration"},
    {QX_TIME, "T#-", "has no duration"},
    {QX_TIME, "T#1", "lacks a unit"},
    {QX_TIME, "T#1x", "lacks a unit"},
    {QX_TIME, "T#1s1h", "largest to the smallest"},
    {QX_TIME, "T#1s1s", "largest to the smallest"},
    {QX_TIME, "T#1.5s1ms", "only the last unit may have a fraction"},
    {QX_TIME, "T#1.5ns", "finer than a nanosecond"},
    {QX_TIME, "T#24855d3h14m8s", "outside the range of TIME"},
    {QX_TIME, "T#99999999999d", "outside the range of TIME"},
    {QX_TIME, "T#s", "not a TIME literal"},
    {QX_DATE, "D#2024-02-30", "not a date of the calendar"},
    {QX_DATE, "D#2023-02-29", "not a date of the calendar"},
    {QX_DATE, "D#2024-13-01", "not a date of the calendar"},
    {QX_DATE, "D#2038-01-20", "outside DATE"},
    {QX_DATE, "D#1901-12-13", "outside DATE"},
    {QX_DATE, "D#2024/01/31", "not written as D#yyyy-mm-dd"},
    {QX_DATE, "D#2024-01-31x", "not written as D#yyyy-mm-dd"},
    {QX_TOD, "TOD#24:00:00", "not a time of day"},
    {QX_TOD, "TOD#12:60:00", "not a time of day"},
    {QX_TOD, "TOD#12:30", "not written as TOD#hh:mm:ss"},
    {QX_TOD, "TOD#12:30:00.1234567891", "not written as TOD#hh:mm:ss"},
    {QX_DT, "DT#2024-01-31 12:30:00", "not written as DT#"},
    {QX_DT, "DT#2038-01-19-03:14:08", "outside DT"},
    {QX_STRING, "hello", "write it in quotes"},
    {QX_STRING, "'", "write it in quotes"},
    {QX_STRING, "'it's'", "a quote inside the text is written $'"},
    {QX_STRING, "'a$'", "$ starts an escape"},
    {QX_STRING, "'$G'", "$ starts an escape"},
    {QX_TYPE_NONE, "1", "without a type"},
};

TEST(host_value_text, rejects_what_does_not_fit_with_one_line_reason)
{
    for (const error_case &c : kErrors) {
        SCOPED_TRACE(std::string(qx_type_name(c.code)) + " " + c.text);
        try {
            parse_value(c.code, c.text);
            // Reached only when parse_value returns instead of throwing. The failure is recorded
            // without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const qxhost::value_error &e) {
            const std::string reason = e.what();
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            // The reason has to fit on one line, so a line break in it is an error even when the
            // fragment is found.
            EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
        }
    }
    // One character more than the 126 that fit must be refused, not cut off.
    const std::string too_long = "'" + std::string(127, 'x') + "'";
    EXPECT_THROW(parse_value(QX_STRING, too_long), qxhost::value_error);
}

// Bytes as found in memory or in a sample. A STRING may stop right after its characters instead of
// filling 127 bytes.
struct held_case {
    uint32_t code;
    std::vector<uint8_t> bytes;
    const char *shown;
};

// Values a program or a sample may hold that no accepted text produces.
TEST(host_value_text, shows_held_values_no_text_produces)
{
    const float not_a_number = std::nanf("");
    std::vector<uint8_t> nan_bytes(4);
    // Copies the bit pattern, because converting the number to bytes by value would lose the NaN.
    std::memcpy(nan_bytes.data(), &not_a_number, 4);
    // Values outside a type's usual form are shown in a wider one instead of losing a part. The
    // DATE holds 86401 s, one second past midnight, so it appears as a DT; a time of day of -1 s
    // appears as a TIME. A BOOL of 2 counts as TRUE, though the text 2 is refused. Bytes that do
    // not print become $ and two hex digits.
    const held_case cases[] = {
        {QX_SINT, {0x80}, "-128"},
        {QX_BOOL, {2}, "TRUE"},
        {QX_REAL, nan_bytes, "nan"},
        {QX_TIME, {0, 0, 0, 0, 0, 0, 0, 0}, "T#0s"},
        {QX_DATE, {0x81, 0x51, 0x01, 0, 0, 0, 0, 0}, "DT#1970-01-02-00:00:01"},
        {QX_TOD, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, "T#-1s"},
        {QX_STRING, {3, 'a', 'b', 'c'}, "'abc'"},
        {QX_STRING, {2, 1, 0xE9}, "'$01$E9'"},
        {QX_TYPE_NONE, {}, "?"},
    };
    for (const held_case &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(format_value(c.code, c.bytes), c.shown);
    }
}

TEST(host_value_text, sizes_a_sampled_value)
{
    // The second argument is the value's first byte. It matters for STRING alone among these
    // cases, where it is the length; here the 7 changes nothing.
    EXPECT_EQ(qxhost::sampled_size(QX_BOOL, 7), 1u);
    EXPECT_EQ(qxhost::sampled_size(QX_LREAL + QX_ACCESS_POINTER, 0), 8u);
    // The length byte counts too: 3 characters take 4 bytes, and an empty string still takes 1.
    // The access kind added to the code does not alter the size.
    EXPECT_EQ(qxhost::sampled_size(QX_STRING, 3), 4u);
    EXPECT_EQ(qxhost::sampled_size(QX_STRING + QX_ACCESS_OUTPUT, 0), 1u);
    // A length byte of 200 is more than a STRING can hold. The size stops at the full 127, so a
    // corrupt length cannot lead a copy past the variable.
    EXPECT_EQ(qxhost::sampled_size(QX_STRING, 200), 127u);
    EXPECT_EQ(qxhost::sampled_size(QX_TYPE_NONE, 0), 0u);
}

TEST(host_value_text, shows_a_wall_clock_reading)
{
    // The seconds count from 1970 in UTC, so the expected text does not depend on the machine's
    // time zone.
    EXPECT_EQ(qxhost::format_wall_time(1706704200, 250000000),
              "2024-01-31 12:30:00.250");
    // Milliseconds are cut off, not rounded: 999999999 ns shows as .999, since rounding up would
    // have to carry into the next second.
    EXPECT_EQ(qxhost::format_wall_time(0, 999999999),
              "1970-01-01 00:00:00.999");
}

} // namespace
