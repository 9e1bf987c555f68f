// The crash test of retained data: a parent that kills and restarts a
// child many times in one directory, and the child that runs the PLC.
#pragma once

#include <cstdint>
#include <string>

namespace crash {

struct kill_plan {
    int kills = 40;
    uint64_t seed = 1;
    std::string library;
    // This program, run again as the child.
    std::string self;
};

int run_parent(const kill_plan &plan);
int run_child(const std::string &library, int32_t first_generation);

} // namespace crash
