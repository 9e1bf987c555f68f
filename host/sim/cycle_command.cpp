/*
 * Runs a deliverable for a counted number of cycles and turns the outcome into an exit code.
 * run_cycle_command() settles the period first, since the scenario's plan and the cycle count both
 * depend on it, then builds the optional parts: scenario runner, progress line and Python replies.
 * Two hooks tie these to run_cycles(): one acts before a cycle, the other shows its results
 * through cycle_printer. The scenario runner gathers failures as the cycles pass, and verdict()
 * reads its counts at the end.
 */
#include "sim/cycle_command.h"

#include "clock/host_clock.h"
#include "clock/interrupts.h"
#include "clock/nanoseconds.h"
#include "debug/log_reader.h"
#include "debug/sample_printer.h"
#include "live/tick_note.h"
#include "load/retain_files.h"
#include "sim/progress_line.h"
#include "sim/python_replay.h"
#include "sim/scenario_run.h"
#include "text/print_line.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace qxhost {

namespace {

// A tick_ns of 0 means the program's own tick time. Plan, cycle count and messages all use this
// one result.
uint64_t period_of(const deliverable &plc, const cycle_command_options &opt)
{
    return cycle_period_ns(opt.tick_ns ? opt.tick_ns
                                       : *plc.api().common_ticktime__);
}

// The first source that gives a count above 0 wins: cycles, then seconds, then the scenario's last
// cycle.
uint32_t cycles_to_run(const cycle_command_options &opt, uint64_t period_ns,
                       const std::optional<scenario_plan> &plan)
{
    uint32_t cycles = opt.cycles;
    // Rounded to the nearest cycle: 1.5 s at 20 ms is 75 cycles. A time under half a period rounds
    // to 0 and counts as not given, so the scenario's length or the error below applies.
    if (!cycles && opt.seconds > 0)
        cycles = static_cast<uint32_t>(
            std::llround(opt.seconds * static_cast<double>(kNanosPerSecond) /
                         static_cast<double>(period_ns)));
    if (!cycles && plan)
        cycles = plan->last_cycle;
    if (!cycles)
        throw std::runtime_error(
            "nothing to run: give --cycles, --seconds or --scenario");
    // A run that ends early would leave the scenario's last cycles undone, so it is refused before
    // it starts. Ending exactly on the last cycle is accepted.
    if (plan && cycles < plan->last_cycle)
        throw std::runtime_error(plan->file + " goes on to cycle " +
                                 std::to_string(plan->last_cycle) +
                                 ", past the " + std::to_string(cycles) +
                                 " cycles of the run");
    return cycles;
}

// A note when retained values from an earlier run will be restored, or a
// retain file in the folder will not be.
void note_retained_values(const deliverable &plc)
{
    const std::string note = retain_start_note(plc);
    if (!note.empty())
        print_line(stderr, "note: " + note);
}

// What each cycle shows: its sample if it changed, new log records, the
// expectations that failed in it; then the observers.
class cycle_printer {
public:
    // Keeps a reference to the options and the bare runner pointer, so both must outlive the
    // printer. The runner is null when there is no scenario.
    cycle_printer(const deliverable &plc, const cycle_command_options &opt,
                  scenario_runner *runner)
        : opt_(opt), printer_(opt.every), runner_(runner)
    {
        // The reader exists only when the log is wanted; show() takes its absence as the sign to
        // print none.
        if (opt.show_log)
            log_.emplace(plc.api());
    }

    bool show(const cycle_view &cycle)
    {
        // A cycle can come without a sample; its log records, expectations and observers are still
        // handled.
        if (cycle.sample) {
            const std::string line = printer_.line_for(*cycle.sample);
            if (!line.empty())
                print_line(stdout, line);
        }
        if (log_) {
            for (const log_record &record : log_->poll())
                print_line(stdout, log_line(record));
        }
        // Failures go to stderr, apart from the samples and log records on stdout.
        if (runner_) {
            for (const std::string &failure : runner_->check(cycle))
                print_line(stderr, failure);
        }
        for (const auto &observer : opt_.observers)
            observer(cycle);
        // True even after a failed expectation, so a failure does not cut the run short and later
        // ones are reported too.
        return true;
    }

private:
    const cycle_command_options &opt_;
    sample_printer printer_;
    std::optional<log_reader> log_;
    scenario_runner *runner_;
};

// Three decimals keep microseconds visible: 20,000,000 ns gives "20.000 ms" and 62,500 ns gives
// "0.062 ms" or "0.063 ms", as the last digit rounds.
std::string period_ms(uint64_t period_ns)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms",
                  milliseconds_of(static_cast<double>(period_ns)));
    return text;
}

void announce(const deliverable &plc, const cycle_command_options &opt,
              uint32_t cycles, uint64_t period_ns)
{
    print_line(stdout, plc.description().deliverable + ": " +
                           (opt.simulated ? "simulating " : "running ") +
                           plc.description().program + " for " +
                           std::to_string(cycles) + " cycles of " +
                           period_ms(period_ns) +
                           (opt.simulated ? "" : " in real time"));
}

// The time shown is what the host's clock measured, not program time, so a simulated run can
// report far fewer seconds than its cycles stand for. A very long name is cut to fit the buffer.
void report_length(const deliverable &plc, const cycle_run_result &result,
                   int64_t elapsed_ns)
{
    const std::string stopped =
        result.interrupted
            ? std::string("stopped by ") + interrupt_name() + " after "
            : std::string();
    char line[160];
    std::snprintf(line, sizeof line, "%s: %s%u cycles in %.6f s",
                  plc.description().deliverable.c_str(), stopped.c_str(),
                  result.cycles_run,
                  seconds_of(static_cast<double>(elapsed_ns)));
    print_line(stdout, line);
}

// The order of the tests ranks the outcomes: a late cycle comes before an interruption, and both
// before the expectations, whose counts mean little when the run itself was not whole.
int verdict(const deliverable &plc, const cycle_run_result &result,
            const scenario_runner *runner, const std::string &file)
{
    const std::string name = plc.description().deliverable;
    if (result.late_cycle) {
        print_line(stderr, name + ": real time: cycle " +
                               std::to_string(result.late_cycle) +
                               " began before its actions were in place "
                               "(the host fell behind)");
        return kRunFellBehind;
    }
    // 1 differs from the kRun codes, so a caller can tell a stopped run from a failed one.
    if (result.interrupted)
        return 1;
    if (!runner)
        return kRunPassed;
    const size_t total = runner->expectation_count();
    // An expectation whose cycle was never seen counts as failed. With 10 expectations, 2 failed
    // and 1 unseen, the message says 3 of 10 and the code is kRunFellBehind; with none unseen it
    // says 2 of 10 and the code is kRunFailed.
    const size_t failed = runner->failed_count() + runner->unseen_count();
    if (!failed) {
        print_line(stdout, file + ": all " + std::to_string(total) +
                               " expectations held");
        return kRunPassed;
    }
    print_line(stderr, file + ": " + std::to_string(failed) + " of " +
                           std::to_string(total) + " expectations failed");
    return runner->unseen_count() ? kRunFellBehind : kRunFailed;
}

// Delivers the replies planned for this cycle in their stored order. One that no request waits for
// is reported and dropped, and the run goes on.
void deliver_replies(python_replay &replies, const scenario_plan &plan,
                     uint32_t cycle)
{
    const auto found = plan.replies.find(cycle);
    if (found == plan.replies.end())
        return;
    for (const std::string &reply : found->second) {
        if (!replies.deliver(reply))
            print_line(stderr, plan.file + ": cycle " + std::to_string(cycle) +
                                   ": no Python request waits for the reply");
    }
}

} // namespace

int run_cycle_command(deliverable &plc, debug_session &session,
                      const cycle_command_options &opt)
{
    const uint64_t period = period_of(plc, opt);
    std::optional<scenario_plan> plan;
    // The plan is made for this deliverable and period, so a scenario that does not fit throws
    // here, before any cycle has run.
    if (!opt.scenario_file.empty())
        plan = plan_scenario(read_scenario(opt.scenario_file),
                             plc.description(), period);
    const uint32_t cycles = cycles_to_run(opt, period, plan);
    std::optional<scenario_runner> runner;
    if (plan)
        runner.emplace(*plan, session);
    cycle_printer printer(plc, opt, runner ? &*runner : nullptr);
    std::optional<progress_line> progress;
    // In real time the flag has no effect.
    if (opt.progress && opt.simulated)
        progress.emplace(cycles, period);
    // A recording's Python replies, in a simulated run.
    std::optional<python_replay> replies;
    if (plan && opt.simulated && !plan->replies.empty())
        replies.emplace(plc);
    // The hooks capture locals by reference, which holds because run_cycles() returns before they
    // go. Replies are delivered before the runner's own actions for the cycle; without a scenario
    // the first hook returns false.
    cycle_hooks hooks{[&](uint32_t cycle) {
                          if (replies)
                              deliver_replies(*replies, *plan, cycle);
                          return runner && runner->before_cycle(cycle);
                      },
                      [&](const cycle_view &cycle) {
                          // The replay finishes its cycle before anything is printed or checked.
                          if (replies)
                              replies->after_cycle();
                          if (progress)
                              progress->update(cycle.cycle);
                          return printer.show(cycle);
                      }};
    if (plan)
        hooks.origin_ns = plan->origin_ns;
    // Set only when the scenario carries stamps; otherwise time_of stays as cycle_hooks leaves it.
    if (plan && !plan->stamps.empty())
        hooks.time_of = [&](uint32_t cycle) {
            return stamped_time(*plan, cycle, period);
        };

    note_retained_values(plc);
    if (!opt.simulated && !tick_rounding_note(opt.tick_ns).empty())
        print_line(stderr, "note: " + plc.description().deliverable + ": " +
                               tick_rounding_note(opt.tick_ns));
    announce(plc, opt, cycles, period);
    catch_interrupts();
    // Taken after the notes and the announcement, so the reported time covers the run alone.
    const int64_t started = now_ns();
    const cycle_run_result result =
        run_cycles(plc, session, {opt.simulated, cycles, opt.tick_ns}, hooks);
    // Erases the progress line first; otherwise the summary would be printed onto it.
    progress.reset();
    report_length(plc, result, now_ns() - started);
    return verdict(plc, result, runner ? &*runner : nullptr, opt.scenario_file);
}

} // namespace qxhost
