/*
 * Cuts text into words as views of the caller's characters, which must therefore outlive the
 * results.
 */
#include "text/words.h"

#include <cctype>

namespace qxhost::text {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text)
{
    // The empty test comes first, since front() needs a character; text of blanks alone ends up
    // empty.
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view next_word(std::string_view *rest)
{
    *rest = trimmed(*rest);
    size_t end = 0;
    while (end < rest->size() && !is_blank((*rest)[end]))
        ++end;
    // From "set  x 1" this takes "set" and leaves "x 1"; an empty word means nothing was left.
    const std::string_view word = rest->substr(0, end);
    *rest = trimmed(rest->substr(end));
    return word;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::toupper is undefined for negative values, which a plain char may hold, hence the
        // casts.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace qxhost::text
