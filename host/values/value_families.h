// The value texts of each family of base types, behind value_text.h.
#pragma once

#include "text/words.h"
#include "values/value_bytes.h"
#include "values/value_text.h"

namespace qxhost::text {

// Text without a leading type prefix: strips the first of prefixes that
// starts text (any case, each ending in '#').
std::string_view
without_prefix(std::string_view text,
               std::initializer_list<std::string_view> prefixes);
// Value of a decimal or hexadecimal digit (either case); 99 for any other
// character.
int digit_value(char c);
// Quoted for an error message: 'text'.
std::string quoted(std::string_view text);

// Integers and bit strings (base codes 2..9, 11..14), REAL and LREAL.
std::vector<uint8_t> parse_integer(uint32_t base, std::string_view text);
std::string format_integer(uint32_t base, std::span<const uint8_t> value);
std::vector<uint8_t> parse_real(uint32_t base, std::string_view text);
std::string format_real(uint32_t base, std::span<const uint8_t> value);

// TIME, as seconds and nanoseconds of the same sign.
std::vector<uint8_t> parse_time(std::string_view text);
std::string format_time(std::span<const uint8_t> value);

// DATE, TOD and DT.
std::vector<uint8_t> parse_date(std::string_view text);
std::vector<uint8_t> parse_time_of_day(std::string_view text);
std::vector<uint8_t> parse_date_and_time(std::string_view text);
std::string format_date(std::span<const uint8_t> value);
std::string format_time_of_day(std::span<const uint8_t> value);
std::string format_date_and_time(std::span<const uint8_t> value);
std::string wall_time_text(int32_t seconds, int32_t nanoseconds);

// STRING: a quoted text with $ escapes.
std::vector<uint8_t> parse_string(std::string_view text);
std::string format_string(std::span<const uint8_t> value);

} // namespace qxhost::text
