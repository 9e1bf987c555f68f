// The words of a typed command or of a scenario line: blanks trimmed, words
// taken one at a time, names compared in any case.
#pragma once

#include <string_view>

namespace qxhost::text {

// Space, tab, carriage return or line feed.
bool is_blank(char c);

// text without the blanks at either end.
std::string_view trimmed(std::string_view text);

// The first word of rest (up to a blank), which is left holding what
// follows it, trimmed.
std::string_view next_word(std::string_view *rest);

// Equal but for the case of ASCII letters.
bool equal_ignoring_case(std::string_view a, std::string_view b);

} // namespace qxhost::text
