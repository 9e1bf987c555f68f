// The host's runs counted in cycles: a simulated run (--sim), a scenario
// (--scenario FILE) in either mode, printing the samples that change, the
// log if asked, each failed expectation and a closing summary.
#pragma once

#include "sim/sim_cycles.h"

#include <functional>
#include <string>
#include <vector>

namespace qxhost {

struct cycle_command_options {
    bool simulated = false;
    // How long: cycles, else seconds, else to the scenario's last cycle.
    uint32_t cycles = 0;
    double seconds = 0;
    std::string scenario_file;
    uint64_t tick_ns = 0;
    // Show every Nth sample; 0: those that changed.
    uint32_t every = 0;
    bool show_log = false;
    // A simulated run shows a progress line on stderr (the caller decides:
    // a terminal, no --quiet).
    bool progress = false;
    // Called with every cycle of the run (traces, statistics).
    std::vector<std::function<void(const cycle_view &)>> observers;
};

// Exit codes of a run: every expectation held; one failed; the real-time
// host fell behind, so that a cycle could not be driven or seen.
constexpr int kRunPassed = 0;
constexpr int kRunFailed = 2;
constexpr int kRunFellBehind = 3;

// Runs plc (loaded, the session holding the command line's watch list) as
// the options say and returns the exit code. Throws std::runtime_error
// (scenario_error for the scenario's lines) before anything starts when
// the options or the scenario do not fit.
int run_cycle_command(deliverable &plc, debug_session &session,
                      const cycle_command_options &options);

} // namespace qxhost
