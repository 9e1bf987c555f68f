/*
 * Turns recorded cycles into CSV rows. csv_writer writes the header in its constructor and keeps
 * the type codes, so rows passed to write must hold their values in that same channel order.
 * Numbers, booleans and durations are formatted by fast_field into a stack buffer, while calendar
 * types and strings go through csv_value. write_csv replays a whole trace_recorder through the
 * same writer.
 */
#include "trace/trace_csv.h"

#include "quabrix.h"
#include "trace/trace_values.h"
#include "values/value_bytes.h"
#include "values/value_text.h"

#include "clock/nanoseconds.h"

#include <charconv>
#include <cstring>

namespace qxhost {

namespace {

// Doubles inner quotes and wraps the result, so a"b,c becomes "a""b,c"; text without a comma,
// quote or newline passes unchanged.
std::string field(const std::string &text)
{
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// DATE, TOD and DT as the host shows them, without the type prefix, and a
// space between a DT's date and time.
std::string calendar_text(uint32_t type_code, std::span<const uint8_t> value)
{
    std::string text = format_value(type_code, value);
    // Without a '#', find returns npos and the added 1 wraps to 0, so nothing is erased.
    text.erase(0, text.find('#') + 1);
    constexpr size_t kDateLength = sizeof "2024-01-31" - 1;
    // With the prefix gone, index 10 is the first character after the date; only a dash there is
    // replaced.
    if (type_code % 20 == QX_DT && text.size() > kDateLength &&
        text[kDateLength] == '-')
        text[kDateLength] = ' ';
    return text;
}

// Room for the longest field fast_field writes: an LREAL's shortest
// decimal, a LINT, or a TIME in seconds.
constexpr size_t kLongestNumber = 32;

// Returns the number of characters written. No terminator is added, and out must have room for
// kLongestNumber.
template <class Number> size_t number_field(char *out, Number number)
{
    return static_cast<size_t>(
        std::to_chars(out, out + kLongestNumber, number).ptr - out);
}

// Nanoseconds as decimal_seconds writes them, without a string.
size_t seconds_field(char *out, int64_t nanoseconds)
{
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude does not
    // fit the signed type.
    const uint64_t magnitude = nanoseconds < 0
                                   ? 0 - static_cast<uint64_t>(nanoseconds)
                                   : static_cast<uint64_t>(nanoseconds);
    const auto per_second = static_cast<uint64_t>(kNanosPerSecond);
    size_t length = 0;
    if (nanoseconds < 0)
        out[length++] = '-';
    length += number_field(out + length, magnitude / per_second);
    out[length++] = '.';
    char fraction[9];
    uint64_t rest = magnitude % per_second;
    // Filling from the right keeps leading zeros. For 1300000000 ns the rest is 300000000, trimmed
    // to no fewer than three digits, which gives 1.300.
    for (int i = 8; i >= 0; --i, rest /= 10)
        fraction[i] = static_cast<char>('0' + rest % 10);
    size_t digits = 9;
    while (digits > 3 && fraction[digits - 1] == '0')
        --digits;
    std::memcpy(out + length, fraction, digits);
    return length + digits;
}

// The field of a number or time type written into out; 0 for the calendar
// types and STRING, which take csv_value.
size_t fast_field(char *out, uint32_t type_code, std::span<const uint8_t> value)
{
    switch (kind_of(type_code)) {
    case trace_kind::boolean:
        out[0] = value[0] ? '1' : '0';
        return 1;
    case trace_kind::signed_integer:
        return number_field(out, value_signed(type_code, value));
    case trace_kind::unsigned_integer:
    case trace_kind::bit_string:
        return number_field(out, value_bits(type_code, value));
    case trace_kind::real:
        return type_code % 20 == QX_REAL
                   ? number_field(out, text::value_of<float>(value))
                   : number_field(out, text::value_of<double>(value));
    case trace_kind::duration:
        return seconds_field(out, value_nanoseconds(value));
    default:
        return 0;
    }
}

} // namespace

// For the types fast_field handles, this must give the same text, since write uses one or the
// other by type.
std::string csv_value(uint32_t type_code, std::span<const uint8_t> value)
{
    switch (kind_of(type_code)) {
    case trace_kind::boolean:
        return value[0] ? "1" : "0";
    case trace_kind::signed_integer:
        return std::to_string(value_signed(type_code, value));
    case trace_kind::unsigned_integer:
    case trace_kind::bit_string:
        return std::to_string(value_bits(type_code, value));
    case trace_kind::real:
        return shortest_real(type_code, value);
    case trace_kind::duration:
        return decimal_seconds(value_nanoseconds(value));
    case trace_kind::clock:
        return calendar_text(type_code, value);
    case trace_kind::text:
        return field(value_characters(value));
    }
    return {};
}

csv_writer::csv_writer(std::ostream &out,
                       const std::vector<trace_channel> &channels)
    : out_(out)
{
    out << "tick,time_s";
    for (const trace_channel &channel : channels) {
        out << "," << field(channel.name);
        type_codes_.push_back(channel.type_code);
    }
    out << "\n";
}

void csv_writer::write(const trace_row &row)
{
    char line[256];
    size_t length = 0;
    const auto flush_if_full = [&](size_t room) {
        if (length + room > sizeof line) {
            out_.write(line, static_cast<std::streamsize>(length));
            length = 0;
        }
    };
    length += number_field(line, row.tick);
    line[length++] = ',';
    length += seconds_field(line + length, row.stamp_ns);
    for (size_t channel = 0; channel < type_codes_.size(); ++channel) {
        flush_if_full(kLongestNumber + 1);
        line[length++] = ',';
        // The comma is already in the line, so a value not sampled still takes up its column and
        // later ones stay aligned.
        if (channel >= row.values.size() || row.values[channel].empty())
            continue;
        const uint32_t type_code = type_codes_[channel];
        const std::span<const uint8_t> value = row.values[channel];
        if (const size_t written =
                fast_field(line + length, type_code, value)) {
            length += written;
            continue;
        }
        // The buffered text precedes this field in the row, so it has to reach the stream before
        // the string is written there directly.
        out_.write(line, static_cast<std::streamsize>(length));
        length = 0;
        out_ << csv_value(type_code, value);
    }
    // An LREAL takes at most 24 characters, so the 33 bytes reserved per field leave room for the
    // newline too.
    line[length++] = '\n';
    out_.write(line, static_cast<std::streamsize>(length));
}

void write_csv(const trace_recorder &trace, std::ostream &out)
{
    // The header takes the recorder's final channel list; for_each_row pads older cycles with
    // empty values for variables that joined later.
    csv_writer writer(out, trace.channels());
    trace.for_each_row([&](const trace_row &row) { writer.write(row); });
}

} // namespace qxhost
