#include "trace/trace_csv.h"

#include "quabrix.h"
#include "trace/trace_values.h"
#include "values/value_text.h"

namespace qxhost {

namespace {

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
    text.erase(0, text.find('#') + 1);
    constexpr size_t kDateLength = sizeof "2024-01-31" - 1;
    if (type_code % 20 == QX_DT && text.size() > kDateLength &&
        text[kDateLength] == '-')
        text[kDateLength] = ' ';
    return text;
}

} // namespace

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

void write_csv(const trace_recorder &trace, std::ostream &out)
{
    out << "tick,time_s";
    for (const trace_channel &channel : trace.channels())
        out << "," << field(channel.name);
    out << "\n";
    for (const trace_cycle &cycle : trace.cycles()) {
        out << cycle.tick << "," << decimal_seconds(cycle.stamp_ns);
        for (size_t channel = 0; channel < trace.channels().size(); ++channel) {
            out << ",";
            if (const std::vector<uint8_t> *value =
                    trace_recorder::value(cycle, channel))
                out << csv_value(trace.channels()[channel].type_code, *value);
        }
        out << "\n";
    }
}

} // namespace qxhost
