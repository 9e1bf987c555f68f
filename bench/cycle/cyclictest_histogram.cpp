/*
 * Parses histogram text into counts per microsecond plus summary values, then derives a
 * latency_summary from them. Lines starting with # go to the summary parser, the rest to the
 * bucket parser. Percentiles come from walking the counts up to a nearest rank, while minimum,
 * mean and maximum are taken from the summary lines as given.
 */
#include "cyclictest_histogram.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

struct histogram {
    std::vector<uint64_t> counts; // index: latency in whole microseconds
    uint64_t overflows = 0;
    double min_us = 0;
    double mean_us = 0;
    double max_us = 0;
};

bool starts_with(const std::string &text, const char *prefix)
{
    // A search from position 0 backwards can match only at the start, so the rest of the line is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

// "# Name: 00042" -> 42 when the line has that name.
bool read_summary(const std::string &line, const char *name, double *value)
{
    if (!starts_with(line, name))
        return false;
    std::istringstream rest(line.substr(std::string(name).size()));
    rest >> *value;
    return true;
}

void read_summary_line(const std::string &line, histogram *h)
{
    double overflows = 0;
    // A call leaves its field alone unless the line has its name, so one line sets at most one
    // value.
    read_summary(line, "# Min Latencies:", &h->min_us);
    read_summary(line, "# Avg Latencies:", &h->mean_us);
    read_summary(line, "# Max Latencies:", &h->max_us);
    if (read_summary(line, "# Histogram Overflows:", &overflows))
        h->overflows = static_cast<uint64_t>(overflows);
}

void read_bucket_line(const std::string &line, histogram *h)
{
    std::istringstream fields(line);
    uint64_t bucket = 0, count = 0;
    // Blank lines and lines without two leading numbers are skipped.
    if (!(fields >> bucket >> count))
        return;
    if (h->counts.size() <= bucket)
        h->counts.resize(bucket + 1, 0);
    h->counts[bucket] += count;
}

histogram read_histogram(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read cyclictest's histogram " + path);
    histogram h;
    std::string line;
    while (std::getline(in, line)) {
        if (starts_with(line, "#"))
            read_summary_line(line, &h);
        else
            read_bucket_line(line, &h);
    }
    return h;
}

// Value of the 1-based rank, or the maximum when it lies in the overflow.
double value_at_rank(const histogram &h, uint64_t rank, bool *capped)
{
    // With counts {0, 3, 5} and 2 overflows, rank 4 gives bucket 2 because 3 < 4 <= 8, while rank
    // 9 runs past the buckets and gives max_us.
    uint64_t seen = 0;
    for (size_t bucket = 0; bucket < h.counts.size(); ++bucket) {
        seen += h.counts[bucket];
        if (seen >= rank)
            return static_cast<double>(bucket);
    }
    *capped = true;
    return h.max_us;
}

} // namespace

latency_summary read_cyclictest_histogram(const std::string &path)
{
    const histogram h = read_histogram(path);
    latency_summary summary;
    for (uint64_t count : h.counts)
        summary.samples += count;
    // Without the overflows the ranks would be too low and the percentiles too small.
    summary.samples += h.overflows;
    // Also keeps the precondition of nearest_rank, which needs at least one sample.
    if (summary.samples == 0)
        throw std::runtime_error("cyclictest's histogram holds no samples");
    auto at = [&](double share) {
        return value_at_rank(h, nearest_rank(share, summary.samples),
                             &summary.percentile_capped);
    };
    summary.min_us = h.min_us;
    summary.mean_us = h.mean_us;
    summary.p50_us = at(0.50);
    summary.p99_us = at(0.99);
    summary.p999_us = at(0.999);
    summary.max_us = h.max_us;
    return summary;
}

} // namespace bench
