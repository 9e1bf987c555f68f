// Simulated runs: the host runs each cycle itself through the exported
// cycle function, with virtual time stamps, and reads each sample as a
// debugger host does.
#include "sim/sim_cycles.h"

#include "clock/interrupts.h"
#include "clock/nanoseconds.h"

#include <stdexcept>

namespace qxhost {

namespace {

// Keeps the timer silent for the run and gives the tick back afterwards;
// the PLC is stopped first, with its final cycle.
class silent_timer {
public:
    silent_timer(deliverable &plc, debug_session &session)
        : plc_(plc), session_(session), tick_(*plc.api().common_ticktime__)
    {
        *plc.api().common_ticktime__ = kSilentTickNs;
    }
    ~silent_timer()
    {
        session_.close();
        plc_.stop();
        *plc_.api().common_ticktime__ = tick_;
    }
    silent_timer(const silent_timer &) = delete;
    silent_timer &operator=(const silent_timer &) = delete;

private:
    deliverable &plc_;
    debug_session &session_;
    uint64_t tick_;
};

} // namespace

cycle_run_result run_simulated(deliverable &plc, debug_session &session,
                               uint32_t cycles, uint64_t period_ns,
                               const cycle_hooks &hooks)
{
    const exports &api = plc.api();
    silent_timer timer(plc, session);
    IEC_TIME origin;
    api.PLC_GetTime(&origin);
    const int64_t origin_ns =
        hooks.origin_ns.value_or(int64_t{origin.tv_sec} * kNanosPerSecond);
    hooks.before_cycle(1);
    if (!plc.start())
        throw std::runtime_error("startPLC failed");
    session.apply();
    cycle_run_result result;
    // One sample for the whole run, decoded without texts: what is printed,
    // checked or written formats its own values.
    debug_sample sample;
    for (uint32_t cycle = 1; cycle <= cycles; ++cycle) {
        if (cycle > 1 && hooks.before_cycle(cycle))
            session.apply();
        const int64_t time_ns = hooks.time_of
                                    ? hooks.time_of(cycle)
                                    : static_cast<int64_t>(cycle * period_ns);
        *api.__CURRENT_TIME = iec_time_of(origin_ns + time_ns);
        api.__run();
        if (!session.next_sample(sample, false))
            throw std::runtime_error("the debug samples ended in cycle " +
                                     std::to_string(cycle));
        result.cycles_run = cycle;
        if (!hooks.after_cycle({cycle, sample.tick, time_ns, &sample}))
            break;
        if ((result.interrupted = interrupted()))
            break;
    }
    return result;
}

} // namespace qxhost
