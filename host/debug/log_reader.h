// Reading a deliverable's message log: the records of all four levels that
// were added since the last look, oldest first.
#pragma once

#include "load/exports.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct log_record {
    uint8_t level = 0;
    uint32_t index = 0;
    uint32_t tick = 0;
    int32_t seconds = 0;
    int32_t nanoseconds = 0;
    std::string text;
    // Non-zero: stands for this many records from index on that could not
    // be read (overwritten before they were read, or empty).
    uint32_t lost = 0;
};

class log_reader {
public:
    explicit log_reader(const exports &api);

    // New records of levels 0 to 3, level by level. A level whose count
    // fell below what was read (ResetLogCount) is read again from index 0.
    std::vector<log_record> poll();

private:
    void poll_level(uint8_t level, std::vector<log_record> *records);

    const exports &api_;
    std::array<uint32_t, QX_LOG_LEVELS> next_{};
    std::vector<char> buffer_;
};

// One line: "log 1 #0 tick 12 2024-01-31 12:30:00.250 RETAIN memory ...".
std::string log_line(const log_record &record);

} // namespace qxhost
