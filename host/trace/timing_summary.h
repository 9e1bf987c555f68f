// What a timing diagram needs of a run, kept as the run goes in bounded
// memory: per variable the runs of equal values, at most max_runs of them.
// Past that, neighbouring runs merge pairwise (each pair takes its later
// value), so a signal that changes faster than the diagram can show is
// drawn at the diagram's resolution instead of growing without end.
#pragma once

#include "trace/timing_runs.h"
#include "trace/trace_row.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

class timing_summary {
public:
    // About four runs per pixel of the default diagram's width.
    static constexpr size_t kDefaultMaxRuns = 4096;

    timing_summary(std::string deliverable, uint64_t tick_ns,
                   std::vector<trace_channel> channels,
                   size_t max_runs = kDefaultMaxRuns);

    void add(const trace_row &row);

    const std::string &deliverable() const { return deliverable_; }
    uint64_t tick_ns() const { return tick_ns_; }
    const std::vector<trace_channel> &channels() const { return channels_; }
    size_t cycles() const { return cycles_; }
    // From the first cycle's stamp to one tick after the last.
    time_span span() const;
    // The channel's runs, covering span(); values point into the summary.
    std::vector<value_run> runs(size_t channel) const;

private:
    struct kept_run {
        int64_t start_ns = 0;
        bool sampled = false;
        std::vector<uint8_t> bytes;
    };
    void halve(std::vector<kept_run> &runs) const;

    std::string deliverable_;
    uint64_t tick_ns_;
    std::vector<trace_channel> channels_;
    size_t max_runs_;
    std::vector<std::vector<kept_run>> runs_;
    size_t cycles_ = 0;
    int64_t first_ns_ = 0;
    int64_t last_ns_ = 0;
};

} // namespace qxhost
