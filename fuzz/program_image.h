// A copy of the fuzz program's whole memory, to compare before and after a
// pass, and to describe what a pass should have changed.
#pragma once

#include "all_codes_program.h"

#include <vector>

namespace fuzz {

class program_image {
public:
    // The program's memory as it is now.
    static program_image current();

    // The byte at a program address, which must lie in the program.
    uint8_t &at(const void *address);

    bool operator==(const program_image &other) const = default;

private:
    std::vector<uint8_t> instance_;
    std::vector<uint8_t> targets_;
};

} // namespace fuzz
