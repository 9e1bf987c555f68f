/*
 * Keeps one line on stderr up to date with a run's progress, rewriting it in place. update() is
 * called with each cycle but seldom looks at the clock; when enough time has passed it has show()
 * compute the speed and redraw, and the destructor wipes the line.
 */
#include "sim/progress_line.h"

#include "clock/host_clock.h"
#include "clock/nanoseconds.h"

#include <cstdio>

namespace qxhost {

namespace {

constexpr int64_t kShowEveryNs = 500'000'000;
// Runs shorter than this show no line at all.
constexpr int64_t kFirstAfterNs = 1'000'000'000;
// Reading the clock in every cycle would slow a fast simulation, so it is read once in this many.
constexpr uint32_t kCyclesBetweenLooks = 1024;

} // namespace

// shown_at_ starts half a second ahead of the start, so the usual half-second test first passes
// after one full second.
progress_line::progress_line(uint32_t cycles, uint64_t period_ns)
    : cycles_(cycles), period_ns_(period_ns), started_(now_ns()),
      shown_at_(started_ + kFirstAfterNs - kShowEveryNs)
{
}

progress_line::~progress_line()
{
    // Nothing is written to stderr if no line was shown. The sequence returns to the line's start
    // and clears it.
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void progress_line::update(uint32_t cycle)
{
    if (cycle % kCyclesBetweenLooks != 0)
        return;
    const int64_t now = now_ns();
    if (now - shown_at_ >= kShowEveryNs)
        show(cycle, now);
}

void progress_line::show(uint32_t cycle, int64_t now)
{
    shown_at_ = now;
    shown_ = true;
    const double elapsed = seconds_of(static_cast<double>(now - started_));
    // Both divisions are guarded against zero. At cycle 2048 of 10240 after 1 s, the rate is 2048
    // cycles/s and 8192 cycles remain, so 4 s are left.
    const double rate = elapsed > 0 ? cycle / elapsed : 0;
    const double program_s = seconds_of(static_cast<double>(cycle) *
                                        static_cast<double>(period_ns_));
    const double left = rate > 0 ? (cycles_ - cycle) / rate : 0;
    std::fprintf(stderr,
                 "\r\033[Kcycle %u of %u, program time %.1f s, %.0f cycles/s, "
                 "ends in %.0f s",
                 cycle, cycles_, program_s, rate, left);
    std::fflush(stderr);
}

} // namespace qxhost
