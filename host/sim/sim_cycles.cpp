/*
 * Settles the tick and the timer period of a run, then hands the run to the simulated or the
 * real-time mode.
 */
#include "sim/sim_cycles.h"

#include "clock/nanoseconds.h"

#include <stdexcept>

namespace qxhost {

uint64_t cycle_period_ns(uint64_t tick_ns)
{
    constexpr auto kMillisecond = static_cast<uint64_t>(kNanosPerMillisecond);
    if (tick_ns < kMillisecond)
        return kMillisecond;
    // Integer division drops the fraction: 2,500,000 ns gives 2,000,000.
    return tick_ns / kMillisecond * kMillisecond;
}

cycle_run_result run_cycles(deliverable &plc, debug_session &session,
                            const cycle_run_settings &settings,
                            const cycle_hooks &hooks)
{
    // A reference into the deliverable, so a new tick is in place before either mode starts plc.
    uint64_t &tick = *plc.api().common_ticktime__;
    if (settings.tick_ns)
        tick = settings.tick_ns;
    const uint64_t period = cycle_period_ns(tick);
    if (settings.simulated)
        return run_simulated(plc, session, settings.cycles, period, hooks);
    return run_real_time(plc, session, settings.cycles, period, hooks);
}

} // namespace qxhost
