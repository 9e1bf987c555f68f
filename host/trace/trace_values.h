// Sampled values seen as numbers, bits and characters, for the trace
// writers: which family a type code belongs to and its value in that
// family's terms.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qxhost {

enum class trace_kind {
    boolean,
    signed_integer,   // SINT .. LINT
    unsigned_integer, // USINT .. ULINT
    bit_string,       // BYTE .. LWORD
    real,             // REAL, LREAL
    duration,         // TIME: seconds and nanoseconds
    clock,            // DATE, TOD, DT: seconds and nanoseconds
    text              // STRING
};

trace_kind kind_of(uint32_t type_code);

// Bits of the value: 1 for a BOOL, 8 per byte of the type otherwise (a
// STRING's 126 characters make 1008).
uint32_t bit_width(uint32_t type_code);

// The value's bits as an unsigned number: integers and bit strings as
// stored, BOOL 0 or 1, the time types as total nanoseconds (two's
// complement when negative). 0 for REAL and STRING.
uint64_t value_bits(uint32_t type_code, std::span<const uint8_t> value);

// A signed integer's value (SINT .. LINT), sign-extended.
int64_t value_signed(uint32_t type_code, std::span<const uint8_t> value);

// The value as a number to plot: integers as themselves, REAL as itself,
// the time types in seconds, BOOL 0 or 1. 0 for a STRING.
double value_number(uint32_t type_code, std::span<const uint8_t> value);

// Total nanoseconds of a time value (seconds, then nanoseconds).
int64_t value_nanoseconds(std::span<const uint8_t> value);

// A STRING's characters (the sampled length byte, then that many bytes).
std::string value_characters(std::span<const uint8_t> value);

// Nanoseconds as decimal seconds, exact, with at least three decimals:
// 0.020, 1.3, -0.000000001 gives "-0.000000001".
std::string decimal_seconds(int64_t nanoseconds);

// The shortest decimal text that reads back as the same REAL or LREAL.
std::string shortest_real(uint32_t type_code, std::span<const uint8_t> value);

} // namespace qxhost
