/*
 * Decodes the raw bytes of a sample according to its type code. kind_of sorts the codes into a few
 * kinds, and the other functions branch on that kind to give an integer, a double or text.
 * Integers are read lowest byte first. Callers must pass a value that was sampled, since most
 * functions here read its bytes without checking for an empty span.
 */
#include "trace/trace_values.h"

#include "clock/nanoseconds.h"
#include "quabrix.h"
#include "values/value_bytes.h"

#include <algorithm>
#include <charconv>

namespace qxhost {

namespace {

uint64_t unsigned_of(std::span<const uint8_t> bytes)
{
    uint64_t value = 0;
    // Starts at the last byte, the highest one: 34 12 in hex becomes 0x1234.
    for (size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

int64_t signed_of(std::span<const uint8_t> bytes)
{
    const uint64_t value = unsigned_of(bytes);
    // Moves the value's sign bit to bit 63, so that shifting back copies it downwards: the single
    // byte 0xFE is shifted by 56 and comes back as -2. The width must be 1 to 8 bytes, as a shift
    // by 64 is undefined.
    const uint32_t shift = 64 - 8 * static_cast<uint32_t>(bytes.size());
    return static_cast<int64_t>(value << shift) >> shift;
}

} // namespace

trace_kind kind_of(uint32_t type_code)
{
    // Codes that differ by a multiple of 20 share a kind, and a code not listed falls to
    // bit_string.
    switch (type_code % 20) {
    case QX_BOOL:
        return trace_kind::boolean;
    case QX_SINT:
    case QX_INT:
    case QX_DINT:
    case QX_LINT:
        return trace_kind::signed_integer;
    case QX_USINT:
    case QX_UINT:
    case QX_UDINT:
    case QX_ULINT:
        return trace_kind::unsigned_integer;
    case QX_REAL:
    case QX_LREAL:
        return trace_kind::real;
    case QX_TIME:
        return trace_kind::duration;
    case QX_DATE:
    case QX_TOD:
    case QX_DT:
        return trace_kind::clock;
    case QX_STRING:
        return trace_kind::text;
    default:
        return trace_kind::bit_string;
    }
}

uint32_t bit_width(uint32_t type_code)
{
    switch (kind_of(type_code)) {
    case trace_kind::boolean:
        return 1;
    case trace_kind::text:
        // Leaves out the length byte that value_characters reads first.
        return 8 * (qx_type_size(type_code) - 1);
    default:
        return 8 * qx_type_size(type_code);
    }
}

int64_t value_nanoseconds(std::span<const uint8_t> value)
{
    return nanoseconds_of(text::value_of<IEC_TIME>(value));
}

uint64_t value_bits(uint32_t type_code, std::span<const uint8_t> value)
{
    switch (kind_of(type_code)) {
    case trace_kind::boolean:
        return value[0] != 0;
    case trace_kind::duration:
    case trace_kind::clock:
        // A negative time wraps to its two's complement pattern; value_nanoseconds gives the
        // signed number.
        return static_cast<uint64_t>(value_nanoseconds(value));
    case trace_kind::real:
    case trace_kind::text:
        // Reals and strings have no integer form here, so this 0 says nothing about their value.
        return 0;
    default:
        // The span may be longer than the type but not shorter, which first requires.
        return unsigned_of(value.first(qx_type_size(type_code)));
    }
}

int64_t value_signed(uint32_t type_code, std::span<const uint8_t> value)
{
    return signed_of(value.first(qx_type_size(type_code)));
}

double value_number(uint32_t type_code, std::span<const uint8_t> value)
{
    switch (kind_of(type_code)) {
    case trace_kind::signed_integer:
        return static_cast<double>(value_signed(type_code, value));
    case trace_kind::real:
        return type_code % 20 == QX_REAL ? text::value_of<float>(value)
                                         : text::value_of<double>(value);
    case trace_kind::duration:
    case trace_kind::clock:
        return seconds_of(static_cast<double>(value_nanoseconds(value)));
    case trace_kind::text:
        return 0;
    default:
        // Takes booleans as 0 or 1, along with unsigned integers and bit strings. A double holds
        // integers exactly up to 2^53; larger ones may be rounded.
        return static_cast<double>(value_bits(type_code, value));
    }
}

std::string value_characters(std::span<const uint8_t> value)
{
    if (value.empty())
        return {};
    // The stored length is capped by the bytes present: a length of 5 followed by only "ab" gives
    // "ab".
    const size_t length = std::min<size_t>(value[0], value.size() - 1);
    return std::string(value.begin() + 1, value.begin() + 1 + length);
}

std::string decimal_seconds(int64_t nanoseconds)
{
    const uint64_t magnitude = nanoseconds < 0
                                   ? 0 - static_cast<uint64_t>(nanoseconds)
                                   : static_cast<uint64_t>(nanoseconds);
    const auto per_second = static_cast<uint64_t>(kNanosPerSecond);
    std::string fraction = std::to_string(magnitude % per_second);
    // Restores the zeros to_string drops: 1050000000 ns leaves 50000000, padded to 050000000 and
    // trimmed to 050, which gives 1.050. seconds_field in the CSV writer must produce the same
    // text.
    fraction.insert(0, 9 - fraction.size(), '0');
    while (fraction.size() > 3 && fraction.back() == '0')
        fraction.pop_back();
    std::string text = nanoseconds < 0 ? "-" : "";
    text.append(std::to_string(magnitude / per_second)).append(".");
    return text.append(fraction);
}

std::string shortest_real(uint32_t type_code, std::span<const uint8_t> value)
{
    char digits[32];
    // A REAL is formatted as a float, since widening it first would turn 0.1 into
    // 0.10000000149011612.
    const auto end = type_code % 20 == QX_REAL
                         ? std::to_chars(digits, digits + sizeof digits,
                                         text::value_of<float>(value))
                         : std::to_chars(digits, digits + sizeof digits,
                                         text::value_of<double>(value));
    return std::string(digits, end.ptr);
}

} // namespace qxhost
