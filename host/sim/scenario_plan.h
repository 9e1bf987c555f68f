// A scenario checked against one deliverable and cycle period: every name
// found, every value fitting its variable's type, every moment on a cycle,
// every release of a forced variable. Nothing reaches a PLC before a plan
// is complete, so a bad line leaves nothing half-forced.
#pragma once

#include "load/description.h"
#include "sim/scenario_format.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qxhost {

struct planned_action {
    int line = 0;
    step_kind kind = step_kind::force;
    // Null for release all.
    const variable_info *variable = nullptr;
    std::string value;
};

struct planned_expectation {
    int line = 0;
    const variable_info *variable = nullptr;
    uint32_t first = 0;
    uint32_t last = 0;
    // The value as a sample shows it.
    std::string shown;
};

struct scenario_plan {
    std::string file;
    // Every variable the scenario names, in index order without repeats.
    std::vector<const variable_info *> watched;
    // Per cycle, in file order.
    std::map<uint32_t, std::vector<planned_action>> actions;
    std::vector<planned_expectation> expectations;
    // Cycles a simulated run stamps other than one period after the cycle
    // before: nanoseconds after the run's start.
    std::map<uint32_t, int64_t> stamps;
    // Python replies a simulated run hands the program before a cycle.
    std::map<uint32_t, std::vector<std::string>> replies;
    // The start's wall-clock time in nanoseconds since 1970, when given.
    std::optional<int64_t> origin_ns;
    // The last cycle any step names.
    uint32_t last_cycle = 0;
};

// The time of a simulated cycle: its stamp, else one period after the
// cycle before (cycle x period without stamps).
int64_t stamped_time(const scenario_plan &plan, uint32_t cycle,
                     uint64_t period_ns);

// Throws scenario_error naming the file and line of the first step that
// does not fit.
scenario_plan plan_scenario(const scenario &source,
                            const project_description &description,
                            uint64_t period_ns);

} // namespace qxhost
