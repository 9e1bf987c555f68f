/*
 * Applies a finished plan to a debug session and judges the samples that come back. The
 * constructor sets up the watches, before_cycle() passes on the actions filed under a cycle, and
 * check() compares that cycle's sample with the expectations covering it. Plan and session are
 * held by reference and must outlive the runner. done_ runs parallel to the plan's expectations,
 * so the plan must not change meanwhile.
 */
#include "sim/scenario_run.h"

#include <optional>

namespace qxhost {

namespace {

// The text of the named value, formatted only for the one checked.
std::optional<std::string> value_in(const debug_sample &sample,
                                    const std::string &name)
{
    // A name absent from the sample gives nullopt, which check() reports differently from a wrong
    // value.
    for (size_t i = 0; i < sample.values.size(); ++i) {
        if (sample.values[i].name == name)
            return text_of(sample, i);
    }
    return std::nullopt;
}

} // namespace

scenario_runner::scenario_runner(const scenario_plan &plan,
                                 debug_session &session)
    : plan_(plan), session_(session), done_(plan.expectations.size(), false)
{
    for (const variable_info *variable : plan.watched)
        session.watch(variable->name);
}

bool scenario_runner::before_cycle(uint32_t cycle)
{
    // Looked up with find(), as most cycles may have no actions and the plan is const.
    const auto found = plan_.actions.find(cycle);
    if (found == plan_.actions.end())
        return false;
    for (const planned_action &action : found->second) {
        if (action.kind == step_kind::force)
            session_.force(action.variable->name, action.value);
        else if (action.kind == step_kind::write)
            session_.write(action.variable->name, action.value);
        else if (action.kind == step_kind::release)
            session_.release(action.variable->name);
        else
            session_.release_all();
    }
    return true;
}

std::vector<std::string> scenario_runner::check(const cycle_view &cycle)
{
    std::vector<std::string> failures;
    for (size_t i = 0; i < plan_.expectations.size(); ++i) {
        const planned_expectation &expectation = plan_.expectations[i];
        // A range is checked anew in each of its cycles until it fails: 100..149 that goes wrong
        // in cycle 103 is reported there and skipped from 104 on.
        if (done_[i] || cycle.cycle < expectation.first ||
            cycle.cycle > expectation.last)
            continue;
        // Without a sample the expectation fails too, since nothing shows that the value was
        // right.
        const std::optional<std::string> got =
            cycle.sample ? value_in(*cycle.sample, expectation.variable->name)
                         : std::nullopt;
        if (got && *got == expectation.shown)
            continue;
        done_[i] = true;
        // A wrong value counts as failed, a missing one as unseen; the two counts do not overlap.
        ++(got ? failed_ : unseen_);
        failures.push_back(failure(expectation, cycle.cycle,
                                   got            ? "got " + *got
                                   : cycle.sample ? "not in the sample"
                                                  : "no sample of this cycle"));
    }
    return failures;
}

std::string scenario_runner::failure(const planned_expectation &expectation,
                                     uint32_t cycle,
                                     const std::string &got) const
{
    // The cycle that failed comes first, and the range is added only if there is one, as in "cycle
    // 103 (of 100..149)".
    std::string when = "cycle " + std::to_string(cycle);
    if (expectation.first != expectation.last)
        when += " (of " + std::to_string(expectation.first) + ".." +
                std::to_string(expectation.last) + ")";
    return where(plan_.file, expectation.line) + when + ": " +
           expectation.variable->name + " expected " + expectation.shown +
           ", " + got;
}

} // namespace qxhost
