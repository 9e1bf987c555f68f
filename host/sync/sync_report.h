// What a simulated sync source saw: when the PLC cycles started against
// when the sync events came, summed up as cycle period and phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

// A cycle's time stamp and tick.
struct cycle_stamp {
    int64_t ns = 0;
    uint32_t tick = 0;
};

// Times in nanoseconds on the deliverable's clock, each list in increasing
// order.
struct sync_timeline {
    int64_t sync_period_ns = 0;
    // Sync events passed to align_tick with the wanted phase (after the
    // calibration).
    std::vector<int64_t> aligned_syncs;
    // The cycles seen; a gap in the ticks is a cycle not seen.
    std::vector<cycle_stamp> cycles;
};

struct spread {
    double mean = 0;
    double min = 0;
    double max = 0;
    size_t count = 0;
};

struct sync_summary {
    // Between consecutive cycles (ticks one apart) from the first aligned
    // sync event to the last.
    spread period_ms;
    // Where each aligned sync event falls after the cycle before it, in
    // percent of the cycle period (of the sync period when that is the
    // shorter). Values lie within 50 of the wanted phase, so that a phase
    // near 0 does not split into 0 and 99.
    spread phase_percent;
};

sync_summary summarize(const sync_timeline &timeline, int wanted_percent);

// Lines such as "sync: cycle period mean 25.000 ms, min ... over 40 cycles".
std::string describe(const sync_summary &summary);

} // namespace qxhost
