/*
 * Turns sampled rows into VCD text on a stream, holding just the last value written for each
 * channel. Building a vcd_writer emits the whole header; write() then takes rows in time order,
 * asks changed() about each channel and passes those that differ to write_change(); finish() comes
 * last. Header and rows agree through the identifier numbering: 0 is the tick and channel i is i +
 * 1. Names go through legal_name() wherever they become scopes or references, so vcd_path()
 * matches what the header declares.
 */
#include "trace/trace_vcd.h"

#include "quabrix.h"
#include "trace/trace_values.h"
#include "values/value_bytes.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace qxhost {

namespace {

constexpr char kFirstCode = '!';
// The printable characters from '!' to '~', 94 in all, serve as the digits of an identifier.
constexpr int kCodeCount = '~' - '!' + 1;

// Identifier characters only: a VCD reference is one word.
std::string legal_name(const std::string &name)
{
    // An empty name, or an empty part between two dots, still needs a word to stand in the
    // declaration.
    std::string legal = name.empty() ? "_" : name;
    for (char &c : legal) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_';
        if (!word)
            c = '_';
    }
    return legal;
}

// Splits at the dots before cleaning, since legal_name() would turn a dot into an underscore. The
// result has at least one part, so callers may take back() and pop_back() unchecked.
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
        // A REAL is declared with 64 bits too, because VCD has one real type, a double.
        return "real 64";
    case trace_kind::signed_integer:
    case trace_kind::duration:
    case trace_kind::clock:
        return "integer " + std::to_string(width);
    default:
        return "wire " + std::to_string(width);
    }
}

// Formats one value change line into a fixed buffer: the longest, a
// STRING's 1008 bits, fits with its mark and identifier.
class change_line {
public:
    void clear() { length_ = 0; }
    // No bound is checked here: callers keep a line within text_.
    void put(char c) { text_[length_++] = c; }
    void put(const char *text, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            put(text[i]);
    }
    void put(const std::string &text) { put(text.data(), text.size()); }
    void binary(uint64_t bits)
    {
        // Stops at bit 0, so zero still gives one digit; 5 gives "101". A VCD reader fills the
        // missing high bits with zeros.
        int top = 63;
        while (top > 0 && !((bits >> top) & 1))
            --top;
        for (int bit = top; bit >= 0; --bit)
            put(static_cast<char>('0' + ((bits >> bit) & 1)));
    }
    // A STRING's characters as bits, the first character highest, leading
    // zero bits left out.
    void characters(std::span<const uint8_t> value)
    {
        // The length byte is capped by the bytes present, so the loop stays inside the sample.
        const size_t length =
            value.empty() ? 0 : std::min<size_t>(value[0], value.size() - 1);
        bool one_seen = false;
        for (size_t i = 1; i <= length; ++i) {
            for (int bit = 7; bit >= 0; --bit) {
                const bool one = (value[i] >> bit) & 1;
                // Stays set across characters, so only the zeros before the very first one bit are
                // dropped: "AB" gives 1000001 and then the full 01000010.
                one_seen = one_seen || one;
                if (one_seen)
                    put(one ? '1' : '0');
            }
        }
        if (!one_seen)
            put('0');
    }
    void real(uint32_t type_code, std::span<const uint8_t> value)
    {
        char *begin = text_ + length_;
        char *end = text_ + sizeof text_;
        // A REAL is formatted as a float to get its own shortest text: 0.1, where widening to
        // double would give 0.10000000149011612.
        const auto done =
            type_code % 20 == QX_REAL
                ? std::to_chars(begin, end, text::value_of<float>(value))
                : std::to_chars(begin, end, text::value_of<double>(value));
        length_ = static_cast<size_t>(done.ptr - text_);
    }
    void write(std::ostream &out) const
    {
        out.write(text_, static_cast<std::streamsize>(length_));
    }

private:
    char text_[1200];
    size_t length_ = 0;
};

// Variables grouped by scope, each scope's variables together.
std::vector<size_t> scope_order(const std::vector<trace_channel> &channels)
{
    // Indices are sorted, not channels, because a channel's position fixes its identifier.
    std::vector<size_t> order(channels.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Compares the paths without the variable's own name. A parent sorts before its children and
    // equal scopes stay adjacent, so write_scopes() opens each scope once; stability keeps channel
    // order inside a scope. "A.x", "y", "A.z" come out as y, A.x, A.z.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        std::vector<std::string> left = name_path(channels[a].name);
        std::vector<std::string> right = name_path(channels[b].name);
        left.pop_back();
        right.pop_back();
        return left < right;
    });
    return order;
}

void write_scopes(const std::string &deliverable,
                  const std::vector<trace_channel> &channels, std::ostream &out)
{
    out << "$scope module run $end\n$var wire 32 " << vcd_identifier(0)
        << " tick $end\n$upscope $end\n";
    out << "$scope module " << legal_name(deliverable) << " $end\n";
    // The scopes open below the deliverable's, outermost first.
    std::vector<std::string> open;
    for (size_t channel : scope_order(channels)) {
        const trace_channel &variable = channels[channel];
        std::vector<std::string> path = name_path(variable.name);
        const std::string leaf = path.back();
        path.pop_back();
        // Only the part that differs is closed and reopened: going from A.B to A.C keeps A, closes
        // B and opens C.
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

} // namespace

std::string vcd_identifier(size_t n)
{
    std::string code;
    // Least significant digit first. The decrement in the condition makes the next digit start at
    // '!' again: 93 gives "~", 94 gives "!!" and 95 gives "\"!".
    do {
        code.push_back(static_cast<char>(kFirstCode + n % kCodeCount));
        n /= kCodeCount;
    } while (n-- > 0);
    return code;
}

std::string vcd_scope(const std::string &deliverable)
{
    return legal_name(deliverable);
}

std::string vcd_path(const std::string &deliverable, const std::string &name)
{
    std::string path = legal_name(deliverable);
    for (const std::string &part : name_path(name))
        path.append(".").append(part);
    return path;
}

vcd_writer::vcd_writer(std::ostream &out, const std::string &deliverable,
                       uint64_t tick_ns,
                       const std::vector<trace_channel> &channels,
                       std::optional<size_t> cycles)
    : out_(out), channels_(channels), last_(channels.size()),
      count_known_(cycles.has_value())
{
    // One code more than there are channels, as the tick takes the first. Building them here
    // spares write() the strings.
    for (size_t channel = 0; channel <= channels.size(); ++channel)
        codes_.push_back(vcd_identifier(channel));
    // Room for a full value up front keeps the assign in changed() from allocating during the run.
    for (size_t channel = 0; channel < channels.size(); ++channel)
        last_[channel].bytes.reserve(qx_type_size(channels[channel].type_code));
    out << "$version quabrix-host $end\n$comment " << deliverable << ", tick "
        << tick_ns << " ns";
    if (cycles)
        out << ", " << *cycles << " cycles recorded";
    out << " $end\n$timescale 1 ns $end\n";
    write_scopes(deliverable, channels, out);
    out << "$enddefinitions $end\n";
}

// True when the channel's line would differ from the last one written; a
// REAL not sampled keeps its last value and writes nothing.
bool vcd_writer::changed(size_t channel, std::span<const uint8_t> value)
{
    last_value &last = last_[channel];
    const bool sampled = !value.empty();
    // A VCD real has no x state. The stored bytes stay, so sampling the same value again later
    // writes nothing either.
    if (!sampled && kind_of(channels_[channel].type_code) == trace_kind::real)
        return false;
    if (last.written && last.sampled == sampled &&
        std::equal(value.begin(), value.end(), last.bytes.begin(),
                   last.bytes.end()))
        return false;
    // The value is recorded as written here, so a caller that gets true must write the line. A
    // BOOL sampled 1, 1, not at all, then 1 gives 1, nothing, x, 1.
    last.written = true;
    last.sampled = sampled;
    last.bytes.assign(value.begin(), value.end());
    return true;
}

void vcd_writer::write_change(size_t channel, std::span<const uint8_t> value)
{
    const uint32_t type_code = channels_[channel].type_code;
    const trace_kind kind = kind_of(type_code);
    static thread_local change_line line;
    line.clear();
    if (kind == trace_kind::boolean) {
        // A one-bit value is a bare digit directly before its identifier, without the 'b' and the
        // space that vectors need.
        line.put(value.empty() ? 'x' : value[0] ? '1' : '0');
    } else if (value.empty()) {
        // VCD extends a leading x to the left, so one x covers the full width.
        line.put("bx ", 3);
    } else if (kind == trace_kind::real) {
        line.put('r');
        line.real(type_code, value);
        line.put(' ');
    } else {
        line.put('b');
        if (kind == trace_kind::text)
            line.characters(value);
        else
            line.binary(value_bits(type_code, value));
        line.put(' ');
    }
    line.put(codes_[channel + 1]);
    line.put('\n');
    line.write(out_);
}

void vcd_writer::write(const trace_row &row)
{
    // VCD times may not run backwards, so a row stamped no later than time_ joins the current time
    // step: stamps 100, 90, 200 give #100 and #200 only. The first row gets a time line in any
    // case, #0 if its stamp is negative.
    if (first_ || row.stamp_ns > time_) {
        time_ = std::max(time_, row.stamp_ns);
        char stamp[24];
        const auto end = std::to_chars(stamp, stamp + sizeof stamp, time_);
        out_.put('#');
        out_.write(stamp, end.ptr - stamp);
        out_.put('\n');
    }
    // The first row's values are the initial dump, closed by the $end after the loop.
    if (first_)
        out_ << "$dumpvars\n";
    // The tick is written for each row without comparison, so a cycle in which no variable changed
    // still shows.
    static thread_local change_line tick;
    tick.clear();
    tick.put('b');
    tick.binary(row.tick);
    tick.put(' ');
    tick.put(codes_[0]);
    tick.put('\n');
    tick.write(out_);
    for (size_t channel = 0; channel < channels_.size(); ++channel) {
        // A row shorter than the channel list counts as not sampled for the rest.
        const std::span<const uint8_t> value = channel < row.values.size()
                                                   ? row.values[channel]
                                                   : std::span<const uint8_t>();
        if (changed(channel, value))
            write_change(channel, value);
    }
    if (first_)
        out_ << "$end\n";
    first_ = false;
}

void vcd_writer::finish(size_t cycles)
{
    if (!count_known_)
        out_ << "$comment " << cycles << " cycles recorded $end\n";
    out_.flush();
}

void write_vcd(const trace_recorder &trace, std::ostream &out)
{
    // The count is passed up front and lands in the header, so finish() below only flushes.
    vcd_writer writer(out, trace.deliverable(), trace.tick_ns(),
                      trace.channels(), trace.cycles().size());
    trace.for_each_row([&](const trace_row &row) { writer.write(row); });
    writer.finish(trace.cycles().size());
}

} // namespace qxhost
