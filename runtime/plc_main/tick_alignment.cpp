// Aligning the PLC tick to an external sync signal. The host calls
// align_tick once per sync event: negative calls measure the sync period,
// later calls re-arm the PLC timer so that the ticks keep the wanted phase to
// the sync events and fit a whole number of them into one sync period (or
// one tick into a whole number of sync periods).
//
// The state below survives startPLC and stopPLC; only align_tick uses it,
// from one host thread at a time.
#include "runtime.h"

#include <climits>

namespace {

constexpr int32_t kNotCalibrated = -1;
constexpr int32_t kCalibrated = -2;
constexpr int64_t kNsPerSecond = 1000000000;

int32_t calibration_count = kNotCalibrated;
IEC_TIME cal_begin = {0, 0};
int64_t Tsync = 0;    // measured sync period, ns
int32_t Nticks = 0;   // whole ticks in one sync period
int64_t FreqCorr = 0; // what the sync period and the ticks miss of each other
uint32_t last_tick = 0;

// Saturating arithmetic: extreme phases or ticks give extreme periods, never
// a signed overflow.
int64_t add(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b < 0 ? INT64_MIN : INT64_MAX;
}

int64_t multiply(int64_t a, int64_t b)
{
    int64_t product;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

// Saturated: a tick beyond INT64_MAX ns would turn negative here.
int64_t base_tick()
{
    const uint64_t tick = common_ticktime__;
    return tick > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(tick);
}

IEC_TIME clock_now()
{
    IEC_TIME now;
    PLC_GetTime(&now);
    return now;
}

void count_sync_event()
{
    if (calibration_count == kCalibrated)
        calibration_count = kNotCalibrated;
    if (calibration_count == kNotCalibrated) {
        cal_begin = clock_now();
        calibration_count = 0;
    } else if (calibration_count < INT32_MAX) {
        ++calibration_count;
    }
}

// Sets the sync period from the calibration; false, and still calibrating,
// when the period measured is not positive (no time passed on the clock, or
// the clock went back) or there is no tick to divide it by.
bool finish_calibration()
{
    const IEC_TIME now = clock_now();
    const int64_t elapsed =
        (int64_t{now.tv_sec} - cal_begin.tv_sec) * kNsPerSecond +
        (int64_t{now.tv_nsec} - cal_begin.tv_nsec);
    const int64_t sync = elapsed / (int64_t{calibration_count} + 1);
    const uint64_t tick = common_ticktime__;
    if (sync <= 0 || tick == 0)
        return false;
    Tsync = sync;
    const uint64_t sync_ns = static_cast<uint64_t>(sync);
    Nticks = static_cast<int32_t>(static_cast<uint32_t>(sync_ns / tick));
    if (Nticks > 0)
        FreqCorr = static_cast<int64_t>(sync_ns % tick);
    else
        FreqCorr = sync - static_cast<int64_t>(tick % sync_ns);
    calibration_count = kCalibrated;
    return true;
}

// Time since the current cycle was stamped, in 32-bit wrap-around: good for
// about +-2.1 s.
int64_t ns_since_cycle_stamp()
{
    const IEC_TIME now = clock_now();
    const uint32_t seconds =
        static_cast<uint32_t>(now.tv_sec) -
        static_cast<uint32_t>(load_shared(__CURRENT_TIME.tv_sec));
    const uint32_t nanoseconds =
        static_cast<uint32_t>(now.tv_nsec) -
        static_cast<uint32_t>(load_shared(__CURRENT_TIME.tv_nsec));
    return static_cast<int32_t>(seconds * 1000000000u + nanoseconds);
}

// Negative values would wrap in the timer's unsigned arguments: a first
// delay below zero expires at once, a period below zero takes the timer's
// 1 ms floor.
uint64_t at_least_zero(int64_t ns)
{
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

void rearm(int64_t corrected_period, int64_t elapsed, int64_t repeat_period)
{
    PLC_SetTimer(at_least_zero(add(corrected_period, -elapsed)),
                 at_least_zero(repeat_period));
}

// The sync period holds one or more ticks.
void align_whole_ticks(int32_t phase_percent, int64_t elapsed)
{
    const int64_t base_period = add(base_tick(), FreqCorr / Nticks);
    const int64_t phase_error =
        add(elapsed, -(multiply(phase_percent, base_period) / 100));
    const int64_t corrected_period =
        add(base_tick(), add(phase_error, FreqCorr) / Nticks);
    rearm(corrected_period, elapsed,
          Nticks == 1 ? base_period : corrected_period);
}

// The sync period is shorter than the tick: one re-arming per cycle.
void align_short_sync(int32_t phase_percent, int64_t elapsed)
{
    const uint32_t tick = load_shared(__tick);
    if (tick <= last_tick)
        return;
    last_tick = tick;
    const int64_t phase_error =
        add(elapsed, -(multiply(phase_percent, Tsync) / 100));
    const int64_t corrected_period =
        add(add(base_tick(), phase_error), FreqCorr);
    rearm(corrected_period, elapsed, corrected_period);
}

} // namespace

void align_tick(int32_t phase_percent)
{
    if (phase_percent < 0) {
        count_sync_event();
        return;
    }
    if (calibration_count == kNotCalibrated)
        return;
    if (calibration_count >= 0 && !finish_calibration())
        return;
    const int64_t elapsed = ns_since_cycle_stamp();
    if (Nticks > 0)
        align_whole_ticks(phase_percent, elapsed);
    else
        align_short_sync(phase_percent, elapsed);
}
