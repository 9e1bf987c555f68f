// STRING values as text: 'quoted', with $ escapes for the quote, the
// dollar sign and characters that do not print.
#include "values/value_families.h"

#include "quabrix.h"

namespace qxhost::text {

namespace {

// Parsing and display share this limit, which leaves one byte of a 127-byte STRING for the length
// in front.
constexpr size_t kMaxCharacters = 126;

bool is_hex_digit(char c) { return digit_value(c) < 16; }

// Zero means the letter names no escape. $L and $N both give a line feed, which escaped() writes
// back as $N, so a $L does not survive a round trip.
char named_escape(char letter)
{
    switch (letter) {
    case '$':
        return '$';
    case '\'':
        return '\'';
    case 'L':
    case 'l':
    case 'N':
    case 'n':
        return '\n';
    case 'P':
    case 'p':
        return '\f';
    case 'R':
    case 'r':
        return '\r';
    case 'T':
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// The characters of the quoted body, escapes resolved.
std::string unescaped(std::string_view text, std::string_view body)
{
    std::string characters;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\'')
            throw value_error(quoted(text) +
                              ": a quote inside the text is written $'");
        if (body[i] != '$') {
            characters.push_back(body[i]);
            continue;
        }
        // None of the named letters is a hex digit, so the order of the two tests cannot change a
        // result. A $ at the very end of the body matches neither and is rejected.
        if (i + 1 < body.size() && named_escape(body[i + 1])) {
            characters.push_back(named_escape(body[++i]));
        } else if (i + 2 < body.size() && is_hex_digit(body[i + 1]) &&
                   is_hex_digit(body[i + 2])) {
            // For example, $41 gives 4 * 16 + 1 = 65, the letter A.
            characters.push_back(static_cast<char>(
                digit_value(body[i + 1]) * 16 + digit_value(body[i + 2])));
            i += 2;
        } else {
            throw value_error(quoted(text) +
                              ": $ starts an escape ($$, $', $N, $R, $T, $P, "
                              "$L or two hex digits)");
        }
    }
    return characters;
}

std::string escaped(uint8_t c)
{
    switch (c) {
    case '$':
        return "$$";
    case '\'':
        return "$'";
    case '\n':
        return "$N";
    case '\r':
        return "$R";
    case '\t':
        return "$T";
    case '\f':
        return "$P";
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7F)
        return std::string(1, static_cast<char>(c));
    const char *hex = "0123456789ABCDEF";
    // The high half comes first and both digits are written, so byte 0x1B shows as $1B and
    // unescaped() can read it back.
    return {'$', hex[c >> 4], hex[c & 0xF]};
}

} // namespace

std::vector<uint8_t> parse_string(std::string_view text)
{
    // The size test rejects a lone quote, which would otherwise count as both the opening and the
    // closing one.
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        throw value_error(quoted(text) +
                          " is not a STRING (write it in quotes: 'text')");
    const std::string characters =
        unescaped(text, text.substr(1, text.size() - 2));
    // Counted after escapes are resolved, so $41 uses up one character, not three.
    if (characters.size() > kMaxCharacters)
        throw value_error("a STRING holds at most 126 characters, this has " +
                          std::to_string(characters.size()));
    // Bytes past the text stay zero.
    std::vector<uint8_t> bytes(qx_type_size(QX_STRING), 0);
    bytes[0] = static_cast<uint8_t>(characters.size());
    std::copy(characters.begin(), characters.end(), bytes.begin() + 1);
    return bytes;
}

std::string format_string(std::span<const uint8_t> value)
{
    // A length byte above 126, say 200, is cut to 126 so that the display stays within the
    // characters a STRING has.
    const size_t length = value[0] < kMaxCharacters ? value[0] : kMaxCharacters;
    std::string text = "'";
    for (uint8_t c : value.subspan(1, length))
        text += escaped(c);
    return text + "'";
}

} // namespace qxhost::text
