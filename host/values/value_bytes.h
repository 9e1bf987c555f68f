// A value as the bytes a variable or a sample holds it in, and back:
// handed over as it lies in memory.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace qxhost::text {

static_assert(std::endian::native == std::endian::little,
              "values are handed over as they lie in memory");

template <class T> std::vector<uint8_t> bytes_of(const T &value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// value_of reads the first sizeof(T) bytes.
template <class T> T value_of(std::span<const uint8_t> bytes)
{
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

} // namespace qxhost::text
