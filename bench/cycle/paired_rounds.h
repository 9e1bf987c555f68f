// Comparing a figure without and with some load beside the PLC: runs of
// the two kinds in turn, so that the machine's own drift falls on both
// alike, and the median of each kind.
#pragma once

#include <functional>

namespace bench {

struct paired_medians {
    double without = 0;
    double with = 0;
    double ratio() const { return with / without; }
};

// Calls run(false) then run(true), rounds times.
paired_medians median_of_pairs(int rounds,
                               const std::function<double(bool loaded)> &run);

} // namespace bench
