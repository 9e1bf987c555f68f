// Reading a retain file of the retain_generations fixture from outside the
// runtime: the layout and the CRC are checked with zlib, and the values
// area is decoded into the save it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crash {

// The identity the driver gives the program, and its hash bytes.
constexpr const char *kProgramId = "C0FFEE0123456789";

// One save as its values area tells it.
struct save_id {
    uint32_t runs = 0;
    uint32_t tick = 0;
    int32_t generation = 0;
    // Every cell carries the same generation.
    bool consistent = false;

    bool same_save(const save_id &o) const
    {
        return runs == o.runs && tick == o.tick && generation == o.generation;
    }
};

save_id decode_area(const uint8_t *area);

// The file's values area when the file is complete, with the right header
// and CRC; empty otherwise (missing, cut short, damaged).
std::vector<uint8_t> valid_area(const std::string &file_name);

std::string to_text(const save_id &save);

} // namespace crash
