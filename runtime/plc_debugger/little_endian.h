// The retain file's integers: unsigned 32-bit, little-endian, whatever the
// machine.
#pragma once

#include <array>
#include <cstdint>

namespace qx {

inline std::array<uint8_t, 4> little_endian(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

} // namespace qx
