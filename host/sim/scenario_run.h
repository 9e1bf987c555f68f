// Carrying out a planned scenario on a debug session: its actions before
// the cycles they name, its expectations against the samples of theirs.
// The cycle drivers of sim_cycles.h call it through their hooks.
#pragma once

#include "sim/scenario_plan.h"
#include "sim/sim_cycles.h"

#include <string>
#include <vector>

namespace qxhost {

class scenario_runner {
public:
    // Watches every variable the plan names.
    scenario_runner(const scenario_plan &plan, debug_session &session);

    // The actions of cycle c, put into the session; true if there were any.
    bool before_cycle(uint32_t cycle);
    // Checks the expectations that cover this cycle; returns one line for
    // each that fails now (each expectation fails at most once).
    std::vector<std::string> check(const cycle_view &cycle);

    size_t expectation_count() const { return plan_.expectations.size(); }
    size_t failed_count() const { return failed_; }
    // Failures for want of a sample (a real-time host that fell behind).
    size_t unseen_count() const { return unseen_; }

private:
    std::string failure(const planned_expectation &expectation, uint32_t cycle,
                        const std::string &got) const;

    const scenario_plan &plan_;
    debug_session &session_;
    std::vector<bool> done_;
    size_t failed_ = 0;
    size_t unseen_ = 0;
};

} // namespace qxhost
