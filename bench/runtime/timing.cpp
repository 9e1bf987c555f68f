/*
 * Sorts a run's durations in place and turns three of them into benchmark counters scaled to the
 * caller's unit.
 */
#include "timing.h"

#include <algorithm>
#include <string>

namespace bench {

namespace {

// Nearest rank of share in n sorted values.
size_t rank_of(double share, size_t n)
{
    // Truncation picks the index: 0.50 of 5 values gives 2, the middle one. n must not be 0, or n
    // - 1 wraps; the empty check in report_spread sees to that.
    const auto rank = static_cast<size_t>(share * static_cast<double>(n));
    return std::min(rank, n - 1);
}

} // namespace

void report_spread(benchmark::State &state, std::vector<int64_t> &durations,
                   double unit, const char *suffix)
{
    if (durations.empty())
        return;
    std::sort(durations.begin(), durations.end());
    auto at = [&](double share) {
        return static_cast<double>(
                   durations[rank_of(share, durations.size())]) /
               unit;
    };
    state.counters[std::string("p50") + suffix] = at(0.50);
    state.counters[std::string("p99") + suffix] = at(0.99);
    state.counters[std::string("max") + suffix] =
        static_cast<double>(durations.back()) / unit;
}

} // namespace bench
