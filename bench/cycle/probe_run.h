// One timed run of the probe deliverable: start it, re-arm its timer on a
// schedule whose origin we know, let it run, stop it and collect the
// stamps of its cycles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qxhost {
class deliverable;
}

namespace bench {

struct probe_run {
    int64_t tick_ns = 0;
    // Expiries measured: k = 1 .. expiries, due at origin + k * tick.
    uint32_t expiries = 0;
    // Read just before PLC_SetTimer; the timer takes its own origin inside
    // that call, at most arming_window_ns later.
    int64_t origin_ns = 0;
    int64_t arming_window_ns = 0;
    // Read just before stopPLC; stamps from here on come from the stop.
    int64_t stop_ns = 0;
    // Cycles the probe counted, and the stamps it could store.
    uint32_t cycles_counted = 0;
    std::vector<int64_t> stamps;
};

// Work in the same process beside the probe (e.g. a server fed with its
// samples): started once the schedule is armed, ended before it stops.
struct side_load {
    std::function<void(qxhost::deliverable &probe)> start;
    std::function<void()> stop;
};

// Loads the probe from library_dir and runs it for expiries ticks.
// while_running is called once the schedule is armed (e.g. to look at the
// PLC thread). Throws std::runtime_error on failure.
probe_run run_probe(const std::string &library_dir, int64_t tick_ns,
                    uint32_t expiries,
                    const std::function<void()> &while_running,
                    const side_load &beside = {});

} // namespace bench
