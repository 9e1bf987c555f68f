/*
 * Reduces nanosecond latencies to a summary in microseconds by sorting them and picking entries by
 * nearest rank.
 */
#include "latency_summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace bench {

namespace {

double to_us(int64_t ns) { return static_cast<double>(ns) / 1000.0; }

} // namespace

uint64_t nearest_rank(double share, uint64_t samples)
{
    // The small subtraction absorbs rounding error: a product of 990.0000000001 stays rank 990
    // instead of becoming 991. The clamp turns share 0 into rank 1.
    const auto rank = static_cast<uint64_t>(
        std::ceil(share * static_cast<double>(samples) - 1e-9));
    return std::clamp<uint64_t>(rank, 1, samples);
}

latency_summary summarize_ns(std::vector<int64_t> latencies_ns)
{
    latency_summary summary;
    if (latencies_ns.empty())
        return summary;
    std::sort(latencies_ns.begin(), latencies_ns.end());
    const uint64_t n = latencies_ns.size();
    auto at = [&](double share) {
        return to_us(latencies_ns[nearest_rank(share, n) - 1]);
    };
    // The 0.0 start value makes the sum a double, so it cannot overflow an integer.
    const double total =
        std::accumulate(latencies_ns.begin(), latencies_ns.end(), 0.0);
    summary.samples = n;
    summary.min_us = to_us(latencies_ns.front());
    summary.mean_us = total / static_cast<double>(n) / 1000.0;
    summary.p50_us = at(0.50);
    summary.p99_us = at(0.99);
    summary.p999_us = at(0.999);
    summary.max_us = to_us(latencies_ns.back());
    return summary;
}

} // namespace bench
