/*
 * Formats a finished bench_report as text on stdout: the conditions of the run, the stamps left
 * out, the latency table, the targets and a single row of figures. Nothing is measured here; the
 * helpers read the same const report, and print_report fixes their order. Whether the optional
 * cyclictest summary is set decides if its table line and the ratios appear. The targets and the
 * row share ratio(), so they agree on the figures.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

namespace bench {

namespace {

// Limits on our figure divided by cyclictest's. They are inclusive: a p99 ratio of exactly 1.5 is
// met.
constexpr double p99_target = 1.5;
constexpr double max_target_realtime = 2.0;
// Normal scheduling is allowed twice the real-time ratio for the maximum.
constexpr double max_target_normal = 4.0;
// An absolute limit in microseconds that needs no cyclictest; the error must stay strictly below
// it in either direction.
constexpr double period_error_target_us = 1.0;

double tick_ms(const bench_report &r)
{
    return static_cast<double>(r.run.tick_ns) / 1e6;
}

double max_target(const bench_report &r)
{
    return r.realtime ? max_target_realtime : max_target_normal;
}

// cyclictest truncates to whole microseconds; ours is truncated the same
// way before dividing, so that both sides are quantised alike.
double ratio(double ours_us, double theirs_us)
{
    // Ours 7.9 against 5 gives 7 / 5 = 1.4, not 1.58. A zero divisor gives NAN, and as comparisons
    // with NAN are false, the verdict is then MISSED.
    return theirs_us > 0 ? std::floor(ours_us) / theirs_us : NAN;
}

const char *verdict(bool met) { return met ? "met" : "MISSED"; }

void print_figures(const char *side, const latency_summary &s)
{
    // The cast matches %llu on platforms where uint64_t is unsigned long.
    std::printf("  %-10s %8llu %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f%s\n", side,
                static_cast<unsigned long long>(s.samples), s.min_us, s.mean_us,
                s.p50_us, s.p99_us, s.p999_us, s.max_us,
                s.percentile_capped ? "  (a percentile past the histogram)"
                                    : "");
}

void print_left_out(const bench_report &r)
{
    const schedule_match &m = r.match;
    // These are stamps without a place among the measured expiries; the next line counts the
    // reverse, measured expiries without a latency.
    std::printf("left out: %u stamp(s) of the final cycle stopPLC causes, %u "
                "past the %u measured expiries, %u before the schedule\n",
                m.stop_cycles, m.after_measured, r.run.expiries,
                m.before_schedule);
    std::printf("measured expiries without a latency: %u merged into a late "
                "cycle, %u not served before the stop; %u cycle(s) not "
                "stored\n",
                m.merged, m.unserved, m.unstored);
}

void print_targets(const bench_report &r)
{
    // Nanoseconds to microseconds. A positive value means that the mean period was longer than the
    // tick: 250 ns prints as +0.2500.
    const double period_us = r.match.mean_period_error_ns / 1000.0;
    std::printf("mean period error: %+.4f us (target under %.0f us: %s); "
                "drift of the medians %+.4f us per period\n",
                period_us, period_error_target_us,
                verdict(std::fabs(period_us) < period_error_target_us),
                r.match.median_drift_ns / 1000.0);
    // The period error is judged against the tick alone, but the remaining targets are ratios and
    // need the other side.
    if (!r.cyclictest)
        return;
    const double p99 = ratio(r.ours.p99_us, r.cyclictest->p99_us);
    const double max = ratio(r.ours.max_us, r.cyclictest->max_us);
    std::printf("ours / cyclictest: p99 %.2f (target %.1f: %s), max %.2f "
                "(target %.1f: %s)\n",
                p99, p99_target, verdict(p99 <= p99_target), max, max_target(r),
                verdict(max <= max_target(r)));
}

// The PLC thread's policy as seen, for the table: the other threads of
// the process (main, cyclictest's launcher) keep the normal one.
const char *plc_thread_policy(const bench_report &r)
{
    // The specific text has to be tested first, since the shorter SCHED_ below matches it as well.
    // One matching thread anywhere in the description is enough.
    if (r.scheduling.find("SCHED_FIFO/40") != std::string::npos)
        return "fifo40";
    if (r.scheduling.find("SCHED_") != std::string::npos)
        return "other";
    return "unknown";
}

void print_row(const bench_report &r)
{
    const latency_summary &o = r.ours;
    std::printf("row: %s %s %.0f %u %.1f %.1f %.1f %.1f", r.label.c_str(),
                plc_thread_policy(r), tick_ms(r), r.run.expiries, o.p50_us,
                o.p99_us, o.p999_us, o.max_us);
    if (r.cyclictest) {
        const latency_summary &c = *r.cyclictest;
        std::printf(" %.0f %.0f %.0f %.0f %.2f %.2f", c.p50_us, c.p99_us,
                    c.p999_us, c.max_us, ratio(o.p99_us, c.p99_us),
                    ratio(o.max_us, c.max_us));
    } else {
        // Six dashes stand in for four percentile and maximum figures and two ratios, so the
        // fields after them keep their positions.
        std::printf(" - - - - - -");
    }
    // The last field adds up the stamps left out of the measurement; merged, unserved and unstored
    // cycles are not part of it.
    std::printf(" %+.4f %+.4f %u\n", r.match.mean_period_error_ns / 1000.0,
                r.match.median_drift_ns / 1000.0,
                r.match.stop_cycles + r.match.after_measured +
                    r.match.before_schedule);
}

} // namespace

void print_report(const bench_report &r)
{
    std::printf("cycle timing, %s: tick %.3f ms, %u expiries, %s\n",
                r.label.c_str(), tick_ms(r), r.run.expiries,
                r.realtime ? "real-time scheduling"
                           : "normal scheduling (--normal)");
    std::printf("threads of this process while running: %s\n",
                r.scheduling.c_str());
    // The timer's own origin may lie up to this window after the recorded one, so due times
    // computed from ours can be early: a window of 3000 ns prints as 3.0.
    std::printf("schedule origin known to within %.1f us (latencies may "
                "overstate by that much)\n",
                static_cast<double>(r.run.arming_window_ns) / 1000.0);
    if (!r.cyclictest_description.empty())
        std::printf("alongside: %s\n", r.cyclictest_description.c_str());
    print_left_out(r);
    std::printf("wake-up latency (us)  samples       min      mean       p50 "
                "      p99     p99.9       max\n");
    print_figures("quabrix", r.ours);
    if (r.cyclictest)
        print_figures("cyclictest", *r.cyclictest);
    print_targets(r);
    print_row(r);
    // Redirected output is usually fully buffered; the flush hands the report over at once.
    std::fflush(stdout);
}

} // namespace bench
