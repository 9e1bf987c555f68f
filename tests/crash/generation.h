// What a generation number looks like in each retained cell of the
// retain_generations fixture. The fixture writes one generation into every
// cell at once; the crash driver decodes a values area and checks that
// every cell carries the same one, so a mixture of two saves shows.
#pragma once

#include "iec_types.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace generation {

// Bulk STRING cells make the file about 260 KB, so a save takes long
// enough for random kills to land inside it.
constexpr uint32_t kBulkCells = 2048;

inline uint8_t bool_of(int32_t g) { return static_cast<uint8_t>(g & 1); }
inline int16_t int_of(int32_t g) { return static_cast<int16_t>(g * 7); }
inline int64_t lint_of(int32_t g) { return int64_t{g} * 1000000007; }
inline float real_of(int32_t g)
{
    return static_cast<float>(g % 100000) + 0.5f;
}
inline double lreal_of(int32_t g) { return g + 0.25; }
inline IEC_TIME time_of(int32_t g) { return {g, (g % 1000) * 1000000}; }
inline uint16_t word_of(int32_t g) { return static_cast<uint16_t>(g ^ 0xA5A5); }

// Cell -1 is the single STRING, 0 and up the bulk cells.
inline IEC_STRING text_of(int32_t g, int32_t cell)
{
    IEC_STRING s{};
    char text[sizeof s.body + 1];
    const int length =
        std::snprintf(text, sizeof text, "generation %d cell %d", g, cell);
    s.len = static_cast<uint8_t>(length);
    std::memcpy(s.body, text, s.len);
    return s;
}

// The values area in table order: RUNS, SAVE_TICK, then the generation
// cells, then the bulk cells.
struct area_layout {
    static constexpr uint32_t runs = 0;
    static constexpr uint32_t save_tick = 4;
    static constexpr uint32_t g_bool = 8;
    static constexpr uint32_t g_int = 9;
    static constexpr uint32_t g_dint = 11;
    static constexpr uint32_t g_lint = 15;
    static constexpr uint32_t g_real = 23;
    static constexpr uint32_t g_lreal = 27;
    static constexpr uint32_t g_time = 35;
    static constexpr uint32_t g_string = 43;
    static constexpr uint32_t g_word = 170;
    static constexpr uint32_t bulk = 172;
    static constexpr uint32_t size = bulk + kBulkCells * sizeof(IEC_STRING);
};

} // namespace generation
