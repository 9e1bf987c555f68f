// A variable's value as Modbus registers and back. Registers of one value
// go most significant first; an IEC time value is its seconds (two
// registers) and then its nanoseconds (two registers). Signed 8-bit values
// are sign-extended to 16 bits; REAL and LREAL are their IEEE bits.
#pragma once

#include "debug/debug_session.h"
#include "service/modbus/modbus_map.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qxhost {

// out holds modbus_address_count(type_code) registers; bytes the type's
// own little-endian bytes (qx_type_size long).
void pack_registers(uint32_t type_code, std::span<const uint8_t> bytes,
                    std::span<uint16_t> out);
// The bytes of the value the registers hold, or nothing when they hold no
// value of that type (an 8-bit variable given a value beyond its range, a
// time with nanoseconds beyond a second or of the other sign).
std::optional<std::vector<uint8_t>>
unpack_registers(uint32_t type_code, std::span<const uint16_t> registers);

// What clients read in one unit: every mapped value of one cycle's sample.
struct register_image {
    uint32_t tick = 0;
    // Coils (and discrete inputs) from bit_base on, one byte (0 or 1) each.
    uint16_t bit_base = 0;
    std::vector<uint8_t> bits;
    // Holding (and input) registers from register_base on.
    uint16_t register_base = 0;
    std::vector<uint16_t> registers;
};

// Values of the sample that the map does not list are left out; mapped
// variables that the sample lacks read as 0.
register_image make_register_image(const modbus_map &map,
                                   const debug_sample &sample);

} // namespace qxhost
