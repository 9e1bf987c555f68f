// Running a deliverable for a number of cycles, each seen through its
// debug sample, in one of two modes:
//
// - simulated: the host runs every cycle itself, as fast as the machine
//   allows, stamping __CURRENT_TIME exactly one period after the last
//   (virtual time). The timer is set so far out that it never fires.
// - real time: the PLC thread runs the cycles on its timer; the host
//   follows them through the samples.
//
// Either way the hooks see cycles 1, 2, ... in order: before_cycle(c) may
// edit the session for cycle c before that cycle runs, after_cycle sees
// the sample of cycle c. The final cycle that stopPLC runs is not part of
// the run.
#pragma once

#include "debug/debug_session.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace qxhost {

struct cycle_view {
    // 1 for the first cycle of the run.
    uint32_t cycle = 0;
    uint32_t tick = 0;
    // cycle × period: the virtual time of a simulated cycle, the nominal
    // time of a real one.
    int64_t time_ns = 0;
    // Null for a cycle of a real-time run whose sample the host missed.
    const debug_sample *sample = nullptr;
};

struct cycle_hooks {
    // Edits the session for cycle c; true when it changed something.
    std::function<bool(uint32_t cycle)> before_cycle;
    // False ends the run after this cycle.
    std::function<bool(const cycle_view &)> after_cycle;
    // A simulated cycle's time since the start, when set; else cycle x
    // period.
    std::function<int64_t(uint32_t cycle)> time_of = nullptr;
    // The wall-clock time of the start in nanoseconds since 1970, when
    // set; else the wall clock's whole second at the start.
    std::optional<int64_t> origin_ns = std::nullopt;
};

struct cycle_run_settings {
    bool simulated = true;
    uint32_t cycles = 0;
    // The deliverable's tick in nanoseconds; 0 keeps its own.
    uint64_t tick_ns = 0;
};

struct cycle_run_result {
    uint32_t cycles_run = 0;
    bool interrupted = false;
    // Real time: the first cycle that began before its actions were in
    // place (the host fell behind); 0 when none did.
    uint32_t late_cycle = 0;
};

// The timer's period for a tick: whole milliseconds, at least one, as the
// runtime arms it. Cycles are this far apart in both modes.
uint64_t cycle_period_ns(uint64_t tick_ns);

// A tick so long that the timer never fires in a simulated run: 2e6 s,
// within the 32-bit signed milliseconds of a Win32 timer period.
constexpr uint64_t kSilentTickNs = 2000000000000000ull;

// Starts plc (loaded, not running; the session holds the watch list for
// cycle 1 once before_cycle(1) has run), runs the cycles, closes the
// session and stops plc. Throws std::runtime_error when it cannot start.
cycle_run_result run_cycles(deliverable &plc, debug_session &session,
                            const cycle_run_settings &settings,
                            const cycle_hooks &hooks);

// The two modes behind run_cycles.
cycle_run_result run_simulated(deliverable &plc, debug_session &session,
                               uint32_t cycles, uint64_t period_ns,
                               const cycle_hooks &hooks);
cycle_run_result run_real_time(deliverable &plc, debug_session &session,
                               uint32_t cycles, uint64_t period_ns,
                               const cycle_hooks &hooks);

} // namespace qxhost
