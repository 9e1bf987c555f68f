/*
 * Folds trace rows one at a time into a list of value runs per channel, without storing the rows.
 * add() opens a run when a value changes and calls halve() when a channel exceeds max_runs_;
 * runs() and span() derive the end times, which are not stored. Rows must arrive in time order,
 * and a further add() can invalidate the pointers runs() handed out.
 */
#include "trace/timing_summary.h"

#include <algorithm>

namespace qxhost {

timing_summary::timing_summary(std::string deliverable, uint64_t tick_ns,
                               std::vector<trace_channel> channels,
                               size_t max_runs)
    : deliverable_(std::move(deliverable)), tick_ns_(tick_ns),
      channels_(std::move(channels)), max_runs_(std::max<size_t>(max_runs, 2)),
      runs_(channels_.size())
{
}

void timing_summary::add(const trace_row &row)
{
    if (cycles_++ == 0)
        first_ns_ = row.stamp_ns;
    last_ns_ = row.stamp_ns;
    for (size_t channel = 0; channel < runs_.size(); ++channel) {
        const std::span<const uint8_t> value = channel < row.values.size()
                                                   ? row.values[channel]
                                                   : std::span<const uint8_t>();
        std::vector<kept_run> &runs = runs_[channel];
        const bool sampled = !value.empty();
        // The last run holds the latest value even after halving, so comparing with it alone
        // detects a change.
        if (!runs.empty() && runs.back().sampled == sampled &&
            std::equal(value.begin(), value.end(), runs.back().bytes.begin(),
                       runs.back().bytes.end()))
            continue;
        runs.push_back({row.stamp_ns, sampled, {value.begin(), value.end()}});
        if (runs.size() > max_runs_)
            halve(runs);
    }
}

// Each pair of neighbours becomes one run from the first's start with the
// second's value; equal neighbours then merge.
void timing_summary::halve(std::vector<kept_run> &runs) const
{
    std::vector<kept_run> halved;
    halved.reserve(max_runs_ / 2 + 1);
    // With a limit of 4, a fifth run turns A B C D E into B from A's start, D from C's start and
    // E; the odd last run pairs with itself.
    for (size_t i = 0; i < runs.size(); i += 2) {
        kept_run &kept = runs[std::min(i + 1, runs.size() - 1)];
        kept.start_ns = runs[i].start_ns;
        if (!halved.empty() && halved.back().sampled == kept.sampled &&
            halved.back().bytes == kept.bytes)
            continue;
        halved.push_back(std::move(kept));
    }
    runs = std::move(halved);
}

time_span timing_summary::span() const
{
    if (cycles_ == 0)
        return {};
    // A tick of 0 counts as 1 ns, so that a recorded span is not empty.
    const int64_t tick = tick_ns_ > 0 ? static_cast<int64_t>(tick_ns_) : 1;
    return {first_ns_, last_ns_ + tick};
}

std::vector<value_run> timing_summary::runs(size_t channel) const
{
    std::vector<value_run> runs;
    const std::vector<kept_run> &kept = runs_[channel];
    for (size_t i = 0; i < kept.size(); ++i) {
        const int64_t end =
            i + 1 < kept.size() ? kept[i + 1].start_ns : span().end_ns;
        runs.push_back({kept[i].start_ns, end,
                        kept[i].sampled ? &kept[i].bytes : nullptr});
    }
    return runs;
}

} // namespace qxhost
