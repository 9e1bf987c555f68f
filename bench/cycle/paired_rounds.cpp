/*
 * Gathers one figure without load and one with load per round, then takes the median of each list
 * separately, not of the ratios per round.
 */
#include "paired_rounds.h"

#include <algorithm>
#include <vector>

namespace bench {

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // The upper middle for an even count: {1, 2, 3, 4} gives 3. There must be at least one value,
    // so rounds has to be positive.
    return values[values.size() / 2];
}

} // namespace

paired_medians median_of_pairs(int rounds,
                               const std::function<double(bool loaded)> &run)
{
    std::vector<double> without, with;
    for (int round = 0; round < rounds; ++round) {
        without.push_back(run(false));
        with.push_back(run(true));
    }
    return {median(without), median(with)};
}

} // namespace bench
