// The standard reflected CRC-32 (polynomial 0xEDB88320) that protects the
// retain file.
#include "runtime.h"

namespace {

// Computes a CRC-32 one byte at a time through a 256-entry table built at compile time, with two
// entries checked by the compiler.
constexpr uint32_t kPolynomial = 0xEDB88320u;

struct crc_table {
    uint32_t entry[256] = {};
};

constexpr crc_table make_crc_table()
{
    crc_table table;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
        table.entry[i] = c;
    }
    return table;
}

} // namespace

constexpr crc_table crc32_table = make_crc_table();
static_assert(crc32_table.entry[1] == 0x77073096u);
static_assert(crc32_table.entry[255] == 0x2D02EF8Du);

uint32_t GenerateCRC32Sum(const void *data, uint32_t length,
                          uint32_t previous_crc)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    // Undoes the closing inversion of the previous result, so chained calls give the same sum as
    // one call over the joined bytes; a first call passes 0.
    uint32_t c = ~previous_crc;
    for (uint32_t i = 0; i < length; ++i)
        c = crc32_table.entry[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}
