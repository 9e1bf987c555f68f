#include "trace/trace_vcd.h"

#include "trace/trace_values.h"

#include <algorithm>
#include <numeric>

namespace qxhost {

namespace {

constexpr char kFirstCode = '!';
constexpr int kCodeCount = '~' - '!' + 1;

// Identifier characters only: a VCD reference is one word.
std::string legal_name(const std::string &name)
{
    std::string legal = name.empty() ? "_" : name;
    for (char &c : legal) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_';
        if (!word)
            c = '_';
    }
    return legal;
}

std::vector<std::string> name_path(const std::string &name)
{
    std::vector<std::string> path;
    size_t start = 0;
    for (size_t dot; (dot = name.find('.', start)) != std::string::npos;
         start = dot + 1)
        path.push_back(legal_name(name.substr(start, dot - start)));
    path.push_back(legal_name(name.substr(start)));
    return path;
}

std::string declaration(const trace_channel &channel)
{
    const uint32_t width = bit_width(channel.type_code);
    switch (kind_of(channel.type_code)) {
    case trace_kind::real:
        return "real 64";
    case trace_kind::signed_integer:
    case trace_kind::duration:
    case trace_kind::clock:
        return "integer " + std::to_string(width);
    default:
        return "wire " + std::to_string(width);
    }
}

std::string binary(uint64_t bits)
{
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + (bits & 1)));
        bits >>= 1;
    } while (bits);
    return text;
}

// A STRING's characters as bits, the first character highest, leading
// zero bits left out.
std::string string_bits(const std::string &characters)
{
    std::string text;
    for (unsigned char c : characters) {
        for (int bit = 7; bit >= 0; --bit)
            text.push_back(static_cast<char>('0' + ((c >> bit) & 1)));
    }
    const size_t first_one = text.find('1');
    return first_one == std::string::npos ? "0" : text.substr(first_one);
}

// A value after its one-letter type mark, with the blank before the
// identifier.
std::string prefixed(const char *mark, const std::string &value)
{
    std::string text = mark;
    return text.append(value).append(" ");
}

// The value change line of one variable, without the identifier.
std::string change(const trace_channel &channel,
                   const std::vector<uint8_t> *value)
{
    const trace_kind kind = kind_of(channel.type_code);
    if (kind == trace_kind::boolean)
        return value ? std::string(1, (*value)[0] ? '1' : '0') : "x";
    if (kind == trace_kind::real)
        return value ? prefixed("r", shortest_real(channel.type_code, *value))
                     : std::string();
    if (!value)
        return "bx ";
    if (kind == trace_kind::text)
        return prefixed("b", string_bits(value_characters(*value)));
    return prefixed("b", binary(value_bits(channel.type_code, *value)));
}

// Variables grouped by scope, each scope's variables together.
std::vector<size_t> scope_order(const std::vector<trace_channel> &channels)
{
    std::vector<size_t> order(channels.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        std::vector<std::string> left = name_path(channels[a].name);
        std::vector<std::string> right = name_path(channels[b].name);
        left.pop_back();
        right.pop_back();
        return left < right;
    });
    return order;
}

void write_scopes(const trace_recorder &trace, std::ostream &out)
{
    out << "$scope module run $end\n$var wire 32 " << vcd_identifier(0)
        << " tick $end\n$upscope $end\n";
    out << "$scope module " << legal_name(trace.deliverable()) << " $end\n";
    std::vector<std::string> open;
    for (size_t channel : scope_order(trace.channels())) {
        const trace_channel &variable = trace.channels()[channel];
        std::vector<std::string> path = name_path(variable.name);
        const std::string leaf = path.back();
        path.pop_back();
        size_t common = 0;
        while (common < open.size() && common < path.size() &&
               open[common] == path[common])
            ++common;
        for (; open.size() > common; open.pop_back())
            out << "$upscope $end\n";
        for (; open.size() < path.size(); open.push_back(path[open.size()]))
            out << "$scope module " << path[open.size()] << " $end\n";
        out << "$var " << declaration(variable) << " "
            << vcd_identifier(channel + 1) << " " << leaf << " $end\n";
    }
    for (; !open.empty(); open.pop_back())
        out << "$upscope $end\n";
    out << "$upscope $end\n";
}

void write_header(const trace_recorder &trace, std::ostream &out)
{
    out << "$version quabrix-host $end\n"
        << "$comment " << trace.deliverable() << ", tick " << trace.tick_ns()
        << " ns, " << trace.cycles().size() << " cycles recorded $end\n"
        << "$timescale 1 ns $end\n";
    write_scopes(trace, out);
    out << "$enddefinitions $end\n";
}

} // namespace

std::string vcd_identifier(size_t n)
{
    std::string code;
    do {
        code.push_back(static_cast<char>(kFirstCode + n % kCodeCount));
        n /= kCodeCount;
    } while (n-- > 0);
    return code;
}

void write_vcd(const trace_recorder &trace, std::ostream &out)
{
    write_header(trace, out);
    const std::vector<trace_channel> &channels = trace.channels();
    std::vector<std::string> last(channels.size());
    int64_t time = 0;
    bool first = true;
    for (const trace_cycle &cycle : trace.cycles()) {
        if (first || cycle.stamp_ns > time) {
            time = std::max(time, cycle.stamp_ns);
            out << "#" << time << "\n";
        }
        if (first)
            out << "$dumpvars\n";
        out << "b" << binary(cycle.tick) << " " << vcd_identifier(0) << "\n";
        for (size_t channel = 0; channel < channels.size(); ++channel) {
            std::string line = change(channels[channel],
                                      trace_recorder::value(cycle, channel));
            if (line.empty() || line == last[channel])
                continue;
            last[channel] = line;
            out << line << vcd_identifier(channel + 1) << "\n";
        }
        if (first)
            out << "$end\n";
        first = false;
    }
}

} // namespace qxhost
