#include "schedule.h"

#include <algorithm>
#include <utility>

namespace bench {

namespace {

// Running sums for the mean period of the kept stamps.
struct period_sum {
    bool started = false;
    int64_t last_stamp = 0;
    int64_t last_expiry = 0;
    int64_t span_ns = 0;
    int64_t expiries = 0;

    void add(int64_t stamp, int64_t expiry)
    {
        if (started) {
            span_ns += stamp - last_stamp;
            expiries += expiry - last_expiry;
        }
        started = true;
        last_stamp = stamp;
        last_expiry = expiry;
    }

    double mean_error_ns(int64_t tick_ns) const
    {
        if (expiries == 0)
            return 0;
        return static_cast<double>(span_ns) / static_cast<double>(expiries) -
               static_cast<double>(tick_ns);
    }
};

// Drift of the period from the median latency of the first and of the
// second half of the run; medians ignore the stalls that would dominate a
// least-squares line.
struct drift_fit {
    std::vector<std::pair<int64_t, int64_t>> points; // expiry, latency

    void add(int64_t expiry, int64_t latency_ns)
    {
        points.emplace_back(expiry, latency_ns);
    }

    static double median(std::vector<int64_t> values)
    {
        auto middle = values.begin() + values.size() / 2;
        std::nth_element(values.begin(), middle, values.end());
        return static_cast<double>(*middle);
    }

    // Median latency and median expiry of points[from, to).
    std::pair<double, double> half(size_t from, size_t to) const
    {
        std::vector<int64_t> expiries, latencies;
        for (size_t i = from; i < to; ++i) {
            expiries.push_back(points[i].first);
            latencies.push_back(points[i].second);
        }
        return {median(expiries), median(latencies)};
    }

    double per_period_ns() const
    {
        if (points.size() < 4)
            return 0;
        const size_t split = points.size() / 2;
        const auto [first_expiry, first_latency] = half(0, split);
        const auto [second_expiry, second_latency] = half(split, points.size());
        return (second_latency - first_latency) /
               (second_expiry - first_expiry);
    }
};

// Which expiry each wake serves. A wake reads the timer, which consumes
// every expiry due by then, and stamps a little later; it serves the oldest
// expiry it consumed. The read time is unknown, so the stamp stands in for
// it, except when the vCPU stalled between read and stamp: then an expiry
// due before the stamp was still pending, and the next wake serves it.
class expiry_tracker {
public:
    expiry_tracker(int64_t origin_ns, int64_t tick_ns)
        : origin_(origin_ns), tick_(tick_ns)
    {
    }

    int64_t due(int64_t expiry) const { return origin_ + expiry * tick_; }

    // The expiry that the wake stamped at stamp serves.
    int64_t served_by(int64_t stamp) const
    {
        const int64_t oldest = std::min(due_by(last_stamp_) + 1, due_by(stamp));
        return std::max(last_served_ + 1, oldest);
    }

    int64_t last_served() const { return last_served_; }

    void serve(int64_t expiry, int64_t stamp)
    {
        last_served_ = expiry;
        last_stamp_ = stamp;
    }

private:
    // Number of expiries due at or before t.
    int64_t due_by(int64_t t) const
    {
        return t < origin_ ? 0 : (t - origin_) / tick_;
    }

    int64_t origin_;
    int64_t tick_;
    int64_t last_served_ = 0;
    int64_t last_stamp_ = 0;
};

} // namespace

schedule_match match_schedule(const probe_run &run)
{
    schedule_match match;
    period_sum period;
    drift_fit drift;
    const int64_t tick = run.tick_ns;
    const int64_t measured = run.expiries;
    expiry_tracker tracker(run.origin_ns, tick);
    for (int64_t stamp : run.stamps) {
        if (stamp >= run.stop_ns) {
            ++match.stop_cycles;
            continue;
        }
        const int64_t expiry = tracker.served_by(stamp);
        const int64_t due = tracker.due(expiry);
        // Far too early for its expiry: not a wake of this schedule (the
        // arming of startPLC, before the re-arm).
        if (stamp < due - tick / 2) {
            ++match.before_schedule;
            continue;
        }
        // Expiries between the last served and this one passed unserved.
        const int64_t skipped =
            std::min(expiry - 1, measured) - tracker.last_served();
        match.merged += static_cast<uint32_t>(std::max<int64_t>(0, skipped));
        tracker.serve(expiry, stamp);
        if (expiry > measured) {
            ++match.after_measured;
            continue;
        }
        match.latencies_ns.push_back(stamp - due);
        match.served_expiries.push_back(expiry);
        period.add(stamp, expiry);
        drift.add(expiry, stamp - due);
    }
    const auto served = static_cast<uint32_t>(match.latencies_ns.size());
    match.unserved = run.expiries - served - match.merged;
    match.unstored =
        run.cycles_counted - static_cast<uint32_t>(run.stamps.size());
    match.mean_period_error_ns = period.mean_error_ns(tick);
    match.median_drift_ns = drift.per_period_ns();
    return match;
}

} // namespace bench
