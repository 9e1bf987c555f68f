#include "probe_run.h"

#include "load/deliverable.h"
#include "platform.h"
#include "probe_stamps.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

namespace {

constexpr const char *probe_name = "cycle_probe";
constexpr uint32_t settle_ms = 10;
constexpr int arming_attempts = 100;
constexpr int64_t quick_arming_ns = 3000;

template <class T>
T *probe_export(const qxhost::deliverable &plc, const char *name)
{
    void *address = plc.symbol(name);
    if (!address)
        throw std::runtime_error(std::string("the probe lacks ") + name);
    return static_cast<T *>(address);
}

// Sleeps in steps of at most 200 ms until the monotonic clock reaches
// deadline_ns; may overshoot by about a millisecond.
void sleep_until(int64_t deadline_ns)
{
    for (;;) {
        const int64_t left = deadline_ns - plat_monotonic_ns();
        if (left <= 0)
            return;
        const int64_t step_ms = std::min<int64_t>(left / 1000000 + 1, 200);
        plat_sleep_ms(static_cast<uint32_t>(step_ms));
    }
}

// Re-arms the PLC timer with the first expiry one tick from now and records
// now as the schedule's origin. The timer takes its own origin inside the
// call, so a stall of this thread there (a preempted vCPU) blurs ours:
// re-arm until the call was quick. The last arming is the one in effect.
void arm_schedule(const qxhost::exports &api, probe_run *run)
{
    const auto tick = static_cast<uint64_t>(run->tick_ns);
    for (int attempt = 0; attempt < arming_attempts; ++attempt) {
        run->origin_ns = plat_monotonic_ns();
        api.PLC_SetTimer(tick, tick);
        run->arming_window_ns = plat_monotonic_ns() - run->origin_ns;
        if (run->arming_window_ns <= quick_arming_ns)
            return;
    }
}

} // namespace

probe_run run_probe(const std::string &library_dir, int64_t tick_ns,
                    uint32_t expiries,
                    const std::function<void()> &while_running,
                    const side_load &beside)
{
    auto plc = qxhost::deliverable::load(library_dir, probe_name);
    const qxhost::exports &api = plc->api();
    auto *stamps = probe_export<int64_t>(*plc, probe::stamps_symbol);
    auto *count = probe_export<uint32_t>(*plc, probe::count_symbol);

    probe_run run;
    run.tick_ns = tick_ns;
    run.expiries = expiries;
    *api.common_ticktime__ = static_cast<uint64_t>(tick_ns);
    // Touch every page of the stamps now, so that no cycle takes a page
    // fault on its first store into a fresh page.
    std::fill(stamps, stamps + probe::stamp_capacity, int64_t{0});
    *count = 0;
    if (!plc->start())
        throw std::runtime_error("startPLC failed");
    // Let the new PLC thread, which may preempt us, settle into its first
    // wait; cycles of startPLC's own arming in the meantime come before the
    // schedule and are left out.
    plat_sleep_ms(settle_ms);
    arm_schedule(api, &run);
    if (beside.start)
        beside.start(*plc);
    while_running();

    // Half a tick after the last measured expiry: no expiry is due then.
    sleep_until(run.origin_ns + int64_t{expiries} * tick_ns + tick_ns / 2);
    if (beside.stop)
        beside.stop();
    run.stop_ns = plat_monotonic_ns();
    plc->stop(); // joins the PLC thread: its stores are visible from here

    run.cycles_counted = *count;
    const uint32_t stored = std::min(*count, probe::stamp_capacity);
    run.stamps.assign(stamps, stamps + stored);
    return run;
}

} // namespace bench
