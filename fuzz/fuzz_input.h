// Reads a fuzz input front to back; past its end every read gives zeros,
// so a short input is still a complete case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

class input {
public:
    input(const uint8_t *data, size_t size) : data_(data), left_(size) {}

    uint8_t byte()
    {
        if (left_ == 0)
            return 0;
        --left_;
        return *data_++;
    }

    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }

    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }

    // Up to count bytes, fewer when the input runs out.
    std::vector<uint8_t> bytes(size_t count)
    {
        const size_t taken = count < left_ ? count : left_;
        std::vector<uint8_t> out(data_, data_ + taken);
        data_ += taken;
        left_ -= taken;
        return out;
    }

    // Exactly count bytes, zero-filled past the end of the input.
    void fill(void *destination, size_t count)
    {
        const std::vector<uint8_t> got = bytes(count);
        std::memset(destination, 0, count);
        if (!got.empty())
            std::memcpy(destination, got.data(), got.size());
    }

    bool empty() const { return left_ == 0; }

private:
    const uint8_t *data_;
    size_t left_;
};

} // namespace fuzz
