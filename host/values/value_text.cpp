// Picks the family of a base type; BOOL and the shared text helpers.
#include "values/value_families.h"

#include "quabrix.h"
#include "text/words.h"

namespace qxhost {

namespace text {

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than every digit value, so a single comparison such as digit_value(c) < 16 also
    // rejects characters that are no digits.
    return 99;
}

std::string_view
without_prefix(std::string_view text,
               std::initializer_list<std::string_view> prefixes)
{
    for (std::string_view prefix : prefixes) {
        // substr stops at the end of a short text, which then simply fails to match.
        if (equal_ignoring_case(text.substr(0, prefix.size()), prefix))
            return text.substr(prefix.size());
    }
    return text;
}

std::string quoted(std::string_view text)
{
    // Appended piece by piece: GCC 12 at -O3 warns falsely about
    // "'" + std::string(...) overlapping (-Wrestrict).
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

} // namespace text

namespace {

// Expects text already trimmed, as parse_value passes it. The digits are compared as text, so 01
// is not a BOOL.
std::vector<uint8_t> parse_bool(std::string_view text)
{
    if (text == "1" || text::equal_ignoring_case(text, "TRUE"))
        return {1};
    if (text == "0" || text::equal_ignoring_case(text, "FALSE"))
        return {0};
    throw value_error(text::quoted(text) +
                      " is not a BOOL (TRUE, FALSE, 1 or 0)");
}

} // namespace

std::vector<uint8_t> parse_value(uint32_t type_code, std::string_view text)
{
    if (type_code >= QX_TYPE_NONE)
        throw value_error("a variable without a type holds no value");
    // Type codes repeat the base types in steps of twenty, so the remainder selects the base type:
    // 25 is treated like 5. The test above has to come first, since the remainder would turn a
    // code without a type into a valid base.
    const uint32_t base = type_code % 20;
    // Trimming comes before the empty test, so a text of blanks is reported as a missing value.
    const std::string_view value = text::trimmed(text);
    if (value.empty())
        throw value_error(std::string("no value given for a ") +
                          qx_type_name(base));
    switch (qx_type_family_of(base)) {
    case QX_FAMILY_BOOL:
        return parse_bool(value);
    case QX_FAMILY_REAL:
        return text::parse_real(base, value);
    case QX_FAMILY_DURATION:
        return text::parse_time(value);
    case QX_FAMILY_DATE:
        return text::parse_date(value);
    case QX_FAMILY_TIME_OF_DAY:
        return text::parse_time_of_day(value);
    case QX_FAMILY_DATE_AND_TIME:
        return text::parse_date_and_time(value);
    case QX_FAMILY_STRING:
        return text::parse_string(value);
    case QX_FAMILY_SIGNED:
    case QX_FAMILY_UNSIGNED:
    case QX_FAMILY_BITS:
    case QX_FAMILY_NONE:
        break;
    }
    // Signed, unsigned and bit string types share one parser, which tells them apart by base.
    return text::parse_integer(base, value);
}

// The first byte matters only for a STRING, where it is the length.
uint32_t sampled_size(uint32_t type_code, uint8_t first_byte)
{
    const uint32_t size = qx_type_size(type_code);
    if (type_code >= QX_TYPE_NONE || type_code % 20 != QX_STRING)
        return size;
    // A length of 5 takes 6 bytes, and a length of 200 is held to the type size. The sum is formed
    // as unsigned int, so a byte of 255 gives 256 and does not wrap to 0.
    return first_byte + 1u < size ? first_byte + 1u : size;
}

// The counterpart of parse_value, except that a code without a type gives a question mark instead
// of an exception.
std::string format_value(uint32_t type_code, std::span<const uint8_t> value)
{
    if (type_code >= QX_TYPE_NONE)
        return "?";
    const uint32_t base = type_code % 20;
    switch (qx_type_family_of(base)) {
    case QX_FAMILY_BOOL:
        // Any nonzero byte shows as TRUE, although parse_bool itself produces only 1.
        return value[0] ? "TRUE" : "FALSE";
    case QX_FAMILY_REAL:
        return text::format_real(base, value);
    case QX_FAMILY_DURATION:
        return text::format_time(value);
    case QX_FAMILY_DATE:
        return text::format_date(value);
    case QX_FAMILY_TIME_OF_DAY:
        return text::format_time_of_day(value);
    case QX_FAMILY_DATE_AND_TIME:
        return text::format_date_and_time(value);
    case QX_FAMILY_STRING:
        return text::format_string(value);
    case QX_FAMILY_SIGNED:
    case QX_FAMILY_UNSIGNED:
    case QX_FAMILY_BITS:
    case QX_FAMILY_NONE:
        break;
    }
    return text::format_integer(base, value);
}

} // namespace qxhost
