// The CRC-32 of zlib, bit by bit: a second computation to check the
// runtime's table-driven one against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline uint32_t reference_crc32(const uint8_t *data, size_t size,
                                uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace fuzz
