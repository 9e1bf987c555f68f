/*
 * Checks parsed steps against a project description and a cycle period and builds the plan a run
 * follows. plan_scenario() feeds the steps in file order to a planner, which converts moments to
 * cycles, looks up variables, tries values against their types and files each step by cycle.
 * finish() then puts the watched variables in order, and check_releases() replays forces and
 * releases in cycle order, which it can do only once all steps are in. stamped_time() is used on
 * the finished plan to give a cycle's time.
 */
#include "sim/scenario_plan.h"

#include "clock/nanoseconds.h"
#include "load/variable_lookup.h"
#include "values/value_bytes.h"
#include "values/value_text.h"
#include "values/variable_value.h"

#include "quabrix.h"

#include <algorithm>
#include <set>

namespace qxhost {

namespace {

// The largest nine-digit number, the same limit the parser sets for written cycles. It is needed
// again because a long time divided by a short period can exceed it, and it keeps the cast to
// uint32_t exact.
constexpr uint64_t kLastCycle = 999999999;

std::string time_text(uint64_t ns)
{
    return format_value(QX_TIME,
                        text::bytes_of(iec_time_of(static_cast<int64_t>(ns))));
}

// With a period of 20 ms, 2.4s is 2400000000 / 20000000 = cycle 120, while 2.41s leaves a
// remainder and is refused instead of rounded. The period must not be zero. Parsed times are
// positive, so the unsigned cast keeps their value.
uint32_t cycle_of(const moment &m, uint64_t period_ns)
{
    uint64_t cycle = m.cycle;
    if (m.is_time) {
        const uint64_t ns = static_cast<uint64_t>(m.nanoseconds);
        if (ns % period_ns != 0)
            throw scenario_error(time_text(ns) +
                                 " is not on a cycle: cycles are " +
                                 time_text(period_ns) + " apart");
        cycle = ns / period_ns;
    }
    if (cycle > kLastCycle)
        throw scenario_error("cycle " + std::to_string(cycle) +
                             " is out of range");
    return static_cast<uint32_t>(cycle);
}

// "1766352300.120": whole seconds and up to nine digits of a fraction.
int64_t seconds_since_1970(const std::string &text)
{
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction =
        dot == std::string::npos ? "" : text.substr(dot + 1);
    const auto digits = [](const std::string &part) {
        return part.find_first_not_of("0123456789") == std::string::npos;
    };
    // Signs, blanks and exponents are refused by the digit test, so stoll() meets nothing but
    // digits. "12" passes; "12." and ".5" do not.
    if (whole.empty() || whole.size() > 11 || fraction.size() > 9 ||
        !digits(whole) || !digits(fraction) ||
        (dot != std::string::npos && fraction.empty()))
        throw scenario_error("'" + text +
                             "' is not seconds since 1970 (1766352300.120)");
    // The fraction is padded on the right to nine digits to become nanoseconds: "120" turns into
    // 120000000 and "5" into 500000000. Without the padding .5 would count as 5 ns.
    return std::stoll(whole) * kNanosPerSecond +
           (fraction.empty()
                ? 0
                : std::stoll(fraction + std::string(9 - fraction.size(), '0')));
}

// The value as a sample shows it; throws when it does not fit.
std::string shown_value(const variable_info &variable, const std::string &value)
{
    // Parsing and formatting again brings different spellings of a value to the one text a sample
    // would show, so expectations can be compared as strings.
    return format_value(variable.type_code,
                        parse_variable_value<scenario_error>(variable, value));
}

// Collects one scenario into the plan it was given. Each add() either records its step or throws a
// bare reason, to which plan_scenario() adds file and line. The plan keeps pointers to variables,
// so the description must outlive it.
class planner {
public:
    planner(const project_description &description, uint64_t period_ns,
            scenario_plan *plan)
        : description_(description), period_ns_(period_ns), plan_(plan)
    {
    }

    void add(const scenario_step &step)
    {
        if (step.kind == step_kind::stamp) {
            add_stamp(step);
            return;
        }
        if (step.kind == step_kind::reply) {
            add_reply(step);
            return;
        }
        if (step.kind == step_kind::origin) {
            if (plan_->origin_ns)
                throw scenario_error("the origin is given already");
            plan_->origin_ns = seconds_since_1970(step.value);
            return;
        }
        const variable_info *variable =
            step.kind == step_kind::release_all
                ? nullptr
                : &watchable_variable<scenario_error>(description_, step.name);
        // Any step that names a variable also watches it, so an expectation finds its value in the
        // samples without a separate watch line. The set drops repeats.
        if (variable)
            watched_.insert(variable);
        // A watch has no moment, so it must leave before step.at is dereferenced below.
        if (step.kind == step_kind::watch)
            return;
        const uint32_t first = cycle_of(*step.at, period_ns_);
        const uint32_t last =
            step.until ? cycle_of(*step.until, period_ns_) : first;
        // Catches mixed ranges, which the parser could not compare: at 20 ms, @100..1s runs from
        // cycle 100 to 50.
        if (last < first)
            throw scenario_error("the range ends before it starts");
        plan_->last_cycle = std::max(plan_->last_cycle, last);
        if (step.kind == step_kind::expect) {
            plan_->expectations.push_back({step.line, variable, first, last,
                                           shown_value(*variable, step.value)});
            return;
        }
        // Called only for its exception, so that a value that does not fit is found before the
        // run. The action keeps the text as written.
        if (step.kind == step_kind::force || step.kind == step_kind::write)
            shown_value(*variable, step.value);
        plan_->actions[first].push_back(
            {step.line, step.kind, variable, step.value});
    }

    void add_stamp(const scenario_step &step)
    {
        const uint32_t cycle = cycle_of(*step.at, period_ns_);
        std::vector<uint8_t> bytes;
        try {
            bytes = parse_value(QX_TIME, step.value);
        } catch (const value_error &) {
            throw scenario_error("'" + step.value + "' is not a time");
        }
        // emplace() leaves an existing entry alone and reports false, so a second stamp for the
        // cycle is an error, not a silent replacement.
        if (!plan_->stamps
                 .emplace(cycle,
                          nanoseconds_of(text::value_of<IEC_TIME>(bytes)))
                 .second)
            throw scenario_error("cycle " + std::to_string(cycle) +
                                 " has a stamp already");
        plan_->last_cycle = std::max(plan_->last_cycle, cycle);
    }

    void add_reply(const scenario_step &step)
    {
        const uint32_t cycle = cycle_of(*step.at, period_ns_);
        std::vector<uint8_t> bytes;
        try {
            bytes = parse_value(QX_STRING, step.value);
        } catch (const value_error &e) {
            throw scenario_error(std::string("a reply is a STRING: ") +
                                 e.what());
        }
        const auto text = text::value_of<IEC_STRING>(bytes);
        // Several replies for one cycle are allowed and stay in file order. The length is passed
        // along, so the text need not end in a zero byte.
        plan_->replies[cycle].emplace_back(
            reinterpret_cast<const char *>(text.body), text.len);
        plan_->last_cycle = std::max(plan_->last_cycle, cycle);
    }

    void finish()
    {
        // The set is ordered by address, which can differ between runs; sorting by index gives a
        // fixed order.
        plan_->watched.assign(watched_.begin(), watched_.end());
        std::sort(plan_->watched.begin(), plan_->watched.end(),
                  [](const variable_info *a, const variable_info *b) {
                      return a->index < b->index;
                  });
    }

private:
    const project_description &description_;
    uint64_t period_ns_;
    scenario_plan *plan_;
    std::set<const variable_info *> watched_;
};

// Adds file and line itself, because check_releases() runs after the loop whose catch would do so.
std::string forced_message(const planned_action &action, uint32_t cycle,
                           const std::string &file)
{
    const bool write = action.kind == step_kind::write;
    return where(file, action.line) + (write ? "write " : "release ") +
           action.variable->name + ": it is " + (write ? "" : "not ") +
           "forced in cycle " + std::to_string(cycle) +
           (write ? "; release it first" : "");
}

// Every release names a variable forced at that moment, no write one.
void check_releases(const scenario_plan &plan, const std::string &file)
{
    // The map goes through cycles in ascending order whatever their order in the text, and file
    // order decides within a cycle. After a force in cycle 6, a write in cycle 8 fails unless a
    // release comes between. Forcing again is fine, and so is release all with nothing forced.
    std::set<const variable_info *> forced;
    for (const auto &[cycle, actions] : plan.actions) {
        for (const planned_action &action : actions) {
            if (action.kind == step_kind::write) {
                if (forced.count(action.variable))
                    throw scenario_error(forced_message(action, cycle, file));
            } else if (action.kind == step_kind::force)
                forced.insert(action.variable);
            else if (action.kind == step_kind::release_all)
                forced.clear();
            else if (forced.erase(action.variable) == 0)
                throw scenario_error(forced_message(action, cycle, file));
        }
    }
}

} // namespace

int64_t stamped_time(const scenario_plan &plan, uint32_t cycle,
                     uint64_t period_ns)
{
    const auto period = static_cast<int64_t>(period_ns);
    // upper_bound() finds the first stamp after the cycle, so the one before it is the latest that
    // applies. With a 20 ms period and cycle 7 stamped 141 ms, cycle 6 is at 120 ms, cycle 7 at
    // 141 ms and cycle 9 at 141 + 2 x 20 = 181 ms.
    auto stamp = plan.stamps.upper_bound(cycle);
    if (stamp == plan.stamps.begin())
        return period * cycle;
    --stamp;
    return stamp->second + period * (cycle - stamp->first);
}

scenario_plan plan_scenario(const scenario &source,
                            const project_description &description,
                            uint64_t period_ns)
{
    scenario_plan plan;
    plan.file = source.file;
    planner steps(description, period_ns, &plan);
    for (const scenario_step &step : source.steps) {
        try {
            steps.add(step);
        } catch (const scenario_error &e) {
            throw scenario_error(where(source.file, step.line) + e.what());
        }
    }
    steps.finish();
    check_releases(plan, source.file);
    return plan;
}

} // namespace qxhost
