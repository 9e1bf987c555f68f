/*
 * Converts between a variable's raw bytes and a Sparkplug metric, in both directions. datatype_of
 * and set_value serve the outgoing side, value_bytes the incoming one. All three choose by the
 * type code's remainder modulo 20, so codes 20 apart are converted alike, and a type added to one
 * switch needs its case in the others. Incoming values are checked against the target type's
 * range, and a failure returns nothing and puts the reason in *reason, worded to follow the
 * variable's name.
 */
#include "service/mqtt/sparkplug_values.h"

#include "quabrix.h"
#include "values/value_bytes.h"

#include <limits>

namespace qxhost::sparkplug {

namespace {

using text::bytes_of;
using text::value_of;

constexpr int64_t kNanosecondsPerMs = 1000000;

// TIME, TOD, DATE and DT as whole milliseconds, truncated towards zero.
int64_t milliseconds_of(std::span<const uint8_t> bytes)
{
    const IEC_TIME time = value_of<IEC_TIME>(bytes);
    // Widened to 64 bits before multiplying, as the seconds times 1000000000 would overflow 32.
    // For 1 s and 500000000 ns the result is 1500.
    const int64_t ns = int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
    return ns / kNanosecondsPerMs;
}

// Seconds and a nanosecond part of the same sign, as the runtime's time
// arithmetic keeps them; empty when the seconds do not fit.
std::optional<IEC_TIME> time_of_ms(int64_t ms)
{
    const int64_t seconds = ms / 1000;
    if (seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    // Division and remainder both truncate towards zero, which gives the two parts the same sign:
    // -1500 ms becomes -1 s and -500000000 ns.
    return IEC_TIME{static_cast<int32_t>(seconds),
                    static_cast<int32_t>((ms % 1000) * kNanosecondsPerMs)};
}

// IEC strings hold Latin-1 bytes; Sparkplug strings are UTF-8.
std::string utf8_of_latin1(std::span<const uint8_t> bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xE9
            // becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The reverse of utf8_of_latin1. Empty when the text holds a character above U+00FF or is not
// well-formed.
std::optional<std::string> latin1_of_utf8(const std::string &text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            continue;
        }
        // Only 0xC2 and 0xC3 lead the characters U+0080 to U+00FF. A lead byte at the very end has
        // no second byte to read.
        if ((lead & 0xFE) != 0xC2 || i + 1 == text.size())
            return std::nullopt;
        const auto next = static_cast<uint8_t>(text[++i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // The lead gives the top two bits and the next byte the low six: 0xC3 0xA9 gives 0xC0 |
        // 0x29 = 0xE9.
        bytes += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
    }
    return bytes;
}

void set_string(Metric *metric, std::span<const uint8_t> bytes)
{
    // The first byte is the string's length and the text follows. The length is capped at the
    // bytes really there.
    const size_t length = bytes.empty() ? 0 : bytes[0];
    metric->set_string_value(
        utf8_of_latin1(bytes.subspan(1, std::min(length, bytes.size() - 1))));
}

// Whole numbers a metric can carry, as the datatype it names reads them:
// int_value is 32 bits, sign-extended for the signed datatypes.
std::optional<int64_t> signed_of(const Metric &metric)
{
    if (metric.has_long_value())
        return static_cast<int64_t>(metric.long_value());
    if (metric.has_int_value()) {
        // The same 32 bits mean different numbers: 0xFFFFFFFF is -1 under Int32 but 4294967295
        // under UInt32. The test relies on Int8, Int16 and Int32 being neighbours in the enum.
        const bool is_signed = metric.datatype() >= DataType::Int8 &&
                               metric.datatype() <= DataType::Int32;
        return is_signed ? int64_t{static_cast<int32_t>(metric.int_value())}
                         : int64_t{metric.int_value()};
    }
    if (metric.has_boolean_value())
        return metric.boolean_value() ? 1 : 0;
    return std::nullopt;
}

// Takes a float, a double or, failing those, a whole number or boolean, so a client may write 5 to
// a REAL. Whole numbers beyond 2^53 may be rounded.
std::optional<double> real_of(const Metric &metric)
{
    if (metric.has_float_value())
        return metric.float_value();
    if (metric.has_double_value())
        return metric.double_value();
    if (const std::optional<int64_t> whole = signed_of(metric))
        return static_cast<double>(*whole);
    return std::nullopt;
}

// The bytes of a whole number as T, refused rather than cut short when it does not fit: for INT,
// 32767 passes and 40000 does not.
template <class T>
std::optional<std::vector<uint8_t>> whole_bytes(const Metric &metric,
                                                std::string *reason)
{
    // An unsigned 64-bit value above INT64_MAX arrives as a negative one.
    if (std::is_same_v<T, uint64_t> && metric.has_long_value())
        return bytes_of(static_cast<T>(metric.long_value()));
    const std::optional<int64_t> whole = signed_of(metric);
    if (!whole) {
        *reason = "wants a whole number";
        return std::nullopt;
    }
    if constexpr (std::is_signed_v<T>) {
        if (*whole < std::numeric_limits<T>::min() ||
            *whole > std::numeric_limits<T>::max()) {
            *reason = "is out of the type's range";
            return std::nullopt;
        }
    } else {
        // The sign is tested first, because the cast would turn a negative number into a huge
        // positive one that could pass as a 64-bit value.
        if (*whole < 0 ||
            static_cast<uint64_t>(*whole) > std::numeric_limits<T>::max()) {
            *reason = "is out of the type's range";
            return std::nullopt;
        }
    }
    return bytes_of(static_cast<T>(*whole));
}

std::optional<std::vector<uint8_t>>
real_bytes(const Metric &metric, uint32_t base, std::string *reason)
{
    const std::optional<double> real = real_of(metric);
    if (!real) {
        *reason = "wants a number";
        return std::nullopt;
    }
    if (base == QX_LREAL)
        return bytes_of(*real);
    // Infinity is refused for a REAL, while an LREAL has already taken it above. NaN fails both
    // comparisons and goes through.
    if (*real > std::numeric_limits<float>::max() ||
        *real < -std::numeric_limits<float>::max()) {
        *reason = "is out of the type's range";
        return std::nullopt;
    }
    return bytes_of(static_cast<float>(*real));
}

std::optional<std::vector<uint8_t>> string_bytes(const Metric &metric,
                                                 std::string *reason)
{
    // Empty both when the metric holds no string and when its text does not fit Latin-1; the
    // reason below tells the two apart.
    const std::optional<std::string> latin1 =
        metric.has_string_value() ? latin1_of_utf8(metric.string_value())
                                  : std::nullopt;
    if (!latin1) {
        *reason = metric.has_string_value() ? "holds characters a STRING cannot"
                                            : "wants a string";
        return std::nullopt;
    }
    // Zeroed at the start, so the bytes after the text are zero and not leftovers.
    IEC_STRING value{};
    // Measured after the conversion, so an accented letter that takes two bytes in UTF-8 counts as
    // one character.
    if (latin1->size() > sizeof value.body) {
        *reason = "is longer than 126 characters";
        return std::nullopt;
    }
    value.len = static_cast<uint8_t>(latin1->size());
    std::copy(latin1->begin(), latin1->end(), value.body);
    return bytes_of(value);
}

std::optional<std::vector<uint8_t>> time_bytes(const Metric &metric,
                                               std::string *reason)
{
    // DateTime values arrive in long_value as well, so one path serves durations and dates, both
    // in milliseconds.
    const std::optional<int64_t> ms = signed_of(metric);
    const std::optional<IEC_TIME> time = ms ? time_of_ms(*ms) : std::nullopt;
    if (!time) {
        *reason =
            ms ? "is out of the type's range" : "wants whole milliseconds";
        return std::nullopt;
    }
    return bytes_of(*time);
}

} // namespace

// The datatype tells the receiver which value field to read and how, so it has to agree with the
// field set_value fills. Bit-string types such as BYTE and WORD go out as unsigned numbers of the
// same width, and codes without a case of their own become DateTime.
DataType datatype_of(uint32_t type_code)
{
    if (type_code >= QX_TYPE_NONE)
        return DataType::Unknown;
    switch (type_code % 20) {
    case QX_REAL:
        return DataType::Float;
    case QX_LREAL:
        return DataType::Double;
    case QX_SINT:
        return DataType::Int8;
    case QX_INT:
        return DataType::Int16;
    case QX_DINT:
        return DataType::Int32;
    case QX_LINT:
        return DataType::Int64;
    case QX_USINT:
    case QX_BYTE:
        return DataType::UInt8;
    case QX_UINT:
    case QX_WORD:
        return DataType::UInt16;
    case QX_UDINT:
    case QX_DWORD:
        return DataType::UInt32;
    case QX_ULINT:
    case QX_LWORD:
        return DataType::UInt64;
    case QX_TIME:
    case QX_TOD:
        return DataType::Int64;
    case QX_BOOL:
        return DataType::Boolean;
    case QX_STRING:
        return DataType::String;
    default:
        return DataType::DateTime;
    }
}

// Sets the datatype and the one value field that goes with it. bytes must hold a whole value of
// the type, since it is read here without a check of its size.
void set_value(Metric *metric, uint32_t type_code,
               std::span<const uint8_t> bytes)
{
    metric->set_datatype(datatype_of(type_code));
    switch (type_code % 20) {
    case QX_REAL:
        metric->set_float_value(value_of<float>(bytes));
        break;
    case QX_LREAL:
        metric->set_double_value(value_of<double>(bytes));
        break;
    case QX_SINT:
        // The cast from a signed type extends the sign over all 32 bits: SINT -1 is sent as
        // 0xFFFFFFFF, which signed_of reads back as -1.
        metric->set_int_value(static_cast<uint32_t>(value_of<int8_t>(bytes)));
        break;
    case QX_INT:
        metric->set_int_value(static_cast<uint32_t>(value_of<int16_t>(bytes)));
        break;
    case QX_DINT:
        metric->set_int_value(static_cast<uint32_t>(value_of<int32_t>(bytes)));
        break;
    case QX_LINT:
        metric->set_long_value(static_cast<uint64_t>(value_of<int64_t>(bytes)));
        break;
    case QX_USINT:
    case QX_BYTE:
        metric->set_int_value(value_of<uint8_t>(bytes));
        break;
    case QX_UINT:
    case QX_WORD:
        metric->set_int_value(value_of<uint16_t>(bytes));
        break;
    case QX_UDINT:
    case QX_DWORD:
        metric->set_int_value(value_of<uint32_t>(bytes));
        break;
    case QX_ULINT:
    case QX_LWORD:
        metric->set_long_value(value_of<uint64_t>(bytes));
        break;
    case QX_BOOL:
        metric->set_boolean_value(bytes[0] != 0);
        break;
    case QX_STRING:
        set_string(metric, bytes);
        break;
    default:
        // Times go out as milliseconds; a negative one keeps its two's complement bits in the
        // unsigned field.
        metric->set_long_value(static_cast<uint64_t>(milliseconds_of(bytes)));
    }
}

// The bytes to write for a metric, laid out for the variable's own type. The variable's type code
// picks the conversion; the metric's datatype matters only for the sign of an int_value.
std::optional<std::vector<uint8_t>>
value_bytes(const Metric &metric, uint32_t type_code, std::string *reason)
{
    // Tested before the fields, so a null is reported as such and not as a value of the wrong
    // kind.
    if (metric.is_null()) {
        *reason = "is null";
        return std::nullopt;
    }
    const uint32_t base = type_code % 20;
    switch (base) {
    case QX_REAL:
    case QX_LREAL:
        return real_bytes(metric, base, reason);
    case QX_SINT:
        return whole_bytes<int8_t>(metric, reason);
    case QX_INT:
        return whole_bytes<int16_t>(metric, reason);
    case QX_DINT:
        return whole_bytes<int32_t>(metric, reason);
    case QX_LINT:
        return whole_bytes<int64_t>(metric, reason);
    case QX_USINT:
    case QX_BYTE:
        return whole_bytes<uint8_t>(metric, reason);
    case QX_UINT:
    case QX_WORD:
        return whole_bytes<uint16_t>(metric, reason);
    case QX_UDINT:
    case QX_DWORD:
        return whole_bytes<uint32_t>(metric, reason);
    case QX_ULINT:
    case QX_LWORD:
        return whole_bytes<uint64_t>(metric, reason);
    case QX_BOOL: {
        const std::optional<int64_t> whole = signed_of(metric);
        // Whole numbers 0 and 1 are taken along with real booleans; 2 is refused instead of being
        // read as true.
        if (!whole || (*whole != 0 && *whole != 1)) {
            *reason = "wants true or false";
            return std::nullopt;
        }
        return bytes_of(static_cast<uint8_t>(*whole));
    }
    case QX_STRING:
        return string_bytes(metric, reason);
    default:
        return time_bytes(metric, reason);
    }
}

} // namespace qxhost::sparkplug
