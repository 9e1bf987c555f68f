// Values as engineers write and read them: the text of a value of any base
// type, turned into the bytes a variable holds, and those bytes back into
// text.
//
// Accepted text, per base type:
//   BOOL             TRUE, FALSE (any case), 1, 0
//   integers, bit    decimal with an optional sign (-12, +7), or a base
//   strings          prefix 16#FF, 8#17, 2#1010 (no sign); underscores may
//                    stand between digits (1_000, 2#1010_0101); the value
//                    must lie in the type's range
//   REAL, LREAL      1.5, -2e3, 0.25E-2, 12; REAL finite in single range
//   TIME             T#1s300ms, TIME#-2.5s, t#1h2m, 250ms; units d h m s ms
//                    us ns, largest first, the last may have a fraction
//   DATE             D#2024-01-31 (seconds since 1970-01-01 UTC)
//   TOD              TOD#12:30:00.25 (seconds since midnight)
//   DT               DT#2024-01-31-12:30:00 (seconds since 1970-01-01 UTC)
//   STRING           'text' with $ escapes ($$ $' $L $N $P $R $T $hh), at
//                    most 126 characters
// Type prefixes (T#, D#, TOD#, DT# and their long forms) are optional and
// of any case. Display text uses the same forms; bit strings show as 16#
// with all their digits.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

// A value text that does not fit its type; what() is a one-line reason.
class value_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes that hold text as a value of type_code's base type: the type
// size (127 for a STRING: length byte, then 126 characters). Throws
// value_error.
std::vector<uint8_t> parse_value(uint32_t type_code, std::string_view text);

// Bytes one value of type_code takes in a debug sample that starts with it:
// the type size, or for a STRING its length byte plus that many characters
// (at most 127). 0 above 59.
uint32_t sampled_size(uint32_t type_code, uint8_t first_byte);

// Display text of a value as a variable or a sample holds it; value has at
// least sampled_size bytes.
std::string format_value(uint32_t type_code, std::span<const uint8_t> value);

// A wall-clock reading (seconds since 1970 UTC) as 2024-01-31 12:30:00.250.
std::string format_wall_time(int32_t seconds, int32_t nanoseconds);

} // namespace qxhost
