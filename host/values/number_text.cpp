// Integer, bit-string and real values as text.
#include "values/value_families.h"

#include "quabrix.h"

#include <charconv>

namespace qxhost::text {

namespace {

// The limits differ in type so that one struct holds both the lowest LINT and the highest ULINT.
struct integer_range {
    int64_t min;
    uint64_t max;
};

integer_range range_of(uint32_t base)
{
    const uint32_t bits = qx_type_size(base) * 8;
    const bool is_signed = qx_type_family_of(base) == QX_FAMILY_SIGNED;
    // Shifting a 64-bit one by 64 is undefined, so the full width has its own case.
    if (!is_signed)
        return {0, bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1};
    const uint64_t max = (uint64_t{1} << (bits - 1)) - 1;
    // Negating first and then subtracting one avoids overflow at 64 bits. Eight bits give max 127
    // and min -128.
    return {-static_cast<int64_t>(max) - 1, max};
}

bool is_bit_string(uint32_t base)
{
    return qx_type_family_of(base) == QX_FAMILY_BITS;
}

enum class digits_read { ok, malformed, too_big };

// Digits of the radix with single underscores between them.
digits_read read_digits(std::string_view digits, unsigned radix,
                        uint64_t *magnitude)
{
    uint64_t value = 0;
    bool after_digit = false;
    bool too_big = false;
    for (char c : digits) {
        // An underscore counts only directly after a digit. It clears the flag, so one at the end
        // makes the text malformed.
        if (c == '_' && after_digit) {
            after_digit = false;
            continue;
        }
        const int digit = digit_value(c);
        if (digit >= static_cast<int>(radix))
            return digits_read::malformed;
        // Once the value overflows, the arithmetic stops but the scan goes on, so a bad character
        // later still reports malformed rather than too big.
        too_big = too_big || __builtin_mul_overflow(value, radix, &value) ||
                  __builtin_add_overflow(value, digit, &value);
        after_digit = true;
    }
    // Also catches empty text, such as nothing after a sign or after "16#".
    if (!after_digit)
        return digits_read::malformed;
    *magnitude = value;
    return too_big ? digits_read::too_big : digits_read::ok;
}

std::string range_text(uint32_t base)
{
    const integer_range range = range_of(base);
    return std::string(qx_type_name(base)) + " (" + std::to_string(range.min) +
           ".." + std::to_string(range.max) + ")";
}

// Returns 0 for a base that is not known, "10" included: decimal literals are written without a
// prefix.
unsigned radix_of(std::string_view prefix)
{
    if (prefix == "16")
        return 16;
    if (prefix == "8")
        return 8;
    if (prefix == "2")
        return 2;
    return 0;
}

// The sign is kept apart so that the magnitude can use all 64 bits.
struct signed_magnitude {
    bool negative = false;
    uint64_t magnitude = 0;
};

signed_magnitude read_integer(uint32_t base, std::string_view text)
{
    signed_magnitude result;
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        result.negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    unsigned radix = 10;
    if (const size_t hash = digits.find('#'); hash != digits.npos) {
        radix = radix_of(digits.substr(0, hash));
        if (!radix)
            throw value_error(quoted(text) +
                              " has no known base (16#, 8# or 2#)");
        // The lengths differ only when a sign was removed above.
        if (digits.size() != text.size())
            throw value_error(quoted(text) + ": a based literal takes no sign");
        digits.remove_prefix(hash + 1);
    }
    switch (read_digits(digits, radix, &result.magnitude)) {
    case digits_read::malformed:
        throw value_error(quoted(text) + " is not an integer literal");
    // Only overflow of 64 bits shows up here; parse_integer() checks the type's own range.
    case digits_read::too_big:
        throw value_error(quoted(text) + " is outside " + range_text(base));
    case digits_read::ok:
        break;
    }
    return result;
}

} // namespace

std::vector<uint8_t> parse_integer(uint32_t base, std::string_view text)
{
    const signed_magnitude value = read_integer(base, text);
    const integer_range range = range_of(base);
    // The largest magnitude on the side of the sign: -128 gives 128. For unsigned types it is 0,
    // so "-0" passes and "-1" does not. A based literal counts as positive, so 16#FF is 255 and
    // too big for a SINT.
    const uint64_t limit = value.negative
                               ? uint64_t{0} - static_cast<uint64_t>(range.min)
                               : range.max;
    if (value.magnitude > limit)
        throw value_error(quoted(text) + " is outside " + range_text(base));
    // Unsigned negation gives the two's complement without signed overflow, even for the lowest
    // LINT.
    const uint64_t bits =
        value.negative ? uint64_t{0} - value.magnitude : value.magnitude;
    std::vector<uint8_t> bytes = bytes_of(bits);
    // Keeps the leading bytes, which are the low ones on a little-endian host: -2 as a SINT
    // becomes the single byte FE.
    bytes.resize(qx_type_size(base));
    return bytes;
}

std::string format_integer(uint32_t base, std::span<const uint8_t> value)
{
    const uint32_t size = qx_type_size(base);
    uint64_t bits = 0;
    // The bytes above the type's size stay zero from the initialization. The span must hold at
    // least size bytes.
    std::memcpy(&bits, value.data(), size);
    if (is_bit_string(base)) {
        std::string digits = "16#";
        // One digit per four bits from the top, leading zeros kept, so the text shows the type's
        // width: 10 in a WORD gives 16#000A.
        for (int shift = static_cast<int>(size * 8) - 4; shift >= 0; shift -= 4)
            digits.push_back("0123456789ABCDEF"[(bits >> shift) & 0xF]);
        return digits;
    }
    if (range_of(base).min == 0)
        return std::to_string(bits);
    // Moves the type's sign bit to bit 63, and the signed shift back copies it down: FE in a SINT
    // is shifted by 56 each way and gives -2.
    const uint32_t unused = 64 - size * 8;
    return std::to_string(static_cast<int64_t>(bits << unused) >> unused);
}

namespace {

// Digits with single underscores between them, copied without those.
bool take_digits(std::string_view *text, std::string *out)
{
    bool after_digit = false;
    size_t used = 0;
    for (; used < text->size(); ++used) {
        const char c = (*text)[used];
        if (c >= '0' && c <= '9') {
            out->push_back(c);
            // True at the end means that the run closed with a digit. "1_000" gives 1000, while
            // "1_.5" fails because the underscore has no digit after it.
            after_digit = true;
        } else if (c == '_' && after_digit && used + 1 < text->size()) {
            after_digit = false;
        } else {
            break;
        }
    }
    text->remove_prefix(used);
    return after_digit;
}

void take_sign(std::string_view *text, std::string *out)
{
    if (!text->empty() && ((*text)[0] == '-' || (*text)[0] == '+')) {
        // A plus is dropped, because from_chars does not accept one in front of a number.
        if ((*text)[0] == '-')
            out->push_back('-');
        text->remove_prefix(1);
    }
}

// The literal in the form from_chars reads, or empty when malformed:
// [sign] digits [. digits] [e [sign] digits].
std::string plain_real(std::string_view text)
{
    std::string plain;
    take_sign(&text, &plain);
    // Digits are required before the point, which rejects ".5" and also the words inf and nan that
    // from_chars would take.
    if (!take_digits(&text, &plain))
        return {};
    if (!text.empty() && text[0] == '.') {
        plain.push_back('.');
        text.remove_prefix(1);
        // A point needs digits after it too, so "5." is malformed.
        if (!take_digits(&text, &plain))
            return {};
    }
    if (!text.empty() && (text[0] == 'e' || text[0] == 'E')) {
        plain.push_back('e');
        text.remove_prefix(1);
        take_sign(&text, &plain);
        if (!take_digits(&text, &plain))
            return {};
    }
    // Anything left over makes the whole literal malformed. "+1_000.5E+3" comes out as "1000.5e3".
    return text.empty() ? plain : std::string();
}

// Converts straight to T, so a REAL is rounded once and not first to double. The original text
// serves only the messages.
template <class T>
std::vector<uint8_t> read_real(std::string_view text, const std::string &plain,
                               const char *type)
{
    T value{};
    const auto [end, error] =
        std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc::result_out_of_range)
        throw value_error(quoted(text) + " is outside the range of " + type);
    if (error != std::errc() || end != plain.data() + plain.size())
        throw value_error(quoted(text) + " is not a real literal");
    return bytes_of(value);
}

template <class T> std::string real_text(T value)
{
    char digits[40];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, end);
    // Whole numbers get ".0" so that they read as reals: 2 becomes 2.0. An exponent is left alone,
    // and the 'n' catches inf and nan.
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::vector<uint8_t> parse_real(uint32_t base, std::string_view text)
{
    const std::string plain = plain_real(text);
    if (plain.empty())
        throw value_error(quoted(text) +
                          " is not a real literal (like 1.5 or -2e3)");
    // The type decides the conversion, so 1e39 is out of range for a REAL but fits an LREAL.
    if (base == QX_REAL)
        return read_real<float>(text, plain, qx_type_name(base));
    return read_real<double>(text, plain, qx_type_name(base));
}

std::string format_real(uint32_t base, std::span<const uint8_t> value)
{
    // Printed at its own precision, so a REAL of 0.1 shows as 0.1 and parse_real() reads back the
    // same bytes.
    if (base == QX_REAL)
        return real_text(value_of<float>(value));
    return real_text(value_of<double>(value));
}

} // namespace qxhost::text
