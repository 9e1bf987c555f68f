// quabrix-host: loads a PLC program library by name, runs it with real
// ticks, watches and forces its variables by name, shows its log, and stops
// it cleanly after a given time, on Ctrl-C or on quit.
#include "cli/library_folder.h"
#include "cli/modbus_map_command.h"
#include "cli/option_errors.h"
#include "cli/serve_command.h"
#include "live/commands.h"
#include "live/console_table.h"
#include "live/live_run.h"
#include "load/deliverable.h"
#include "load/retain_files.h"
#include "load/variable_patterns.h"
#include "platform.h"
#include "sim/cycle_command.h"
#include "sync/sync_run.h"
#include "trace/ring_trace.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Filled by main while parsing and read-only afterwards. Settings common to both kinds of run,
// such as seconds, tick_ns and watch, are parsed into live only; run_in_cycles copies them over.
struct options {
    std::string name;
    std::string library_dir;
    std::vector<std::string> watches;
    std::vector<std::string> forces;
    qxhost::live_run_options live;
    qxhost::cycle_command_options cycles;
    bool fresh = false;
    bool quiet = false;
};

// The watch list of the command line; throws before anything is forced
// when one entry does not fit.
void prepare(qxhost::debug_session &session, const options &opt)
{
    // One pattern may stand for several variables, so each is expanded against the description and
    // every match is watched by its full name.
    for (const std::string &pattern : opt.watches) {
        std::string reason;
        const auto found = qxhost::watchable_variables(session.description(),
                                                       pattern, &reason);
        if (found.empty())
            throw qxhost::session_error(reason);
        for (const qxhost::variable_info *variable : found)
            session.watch(variable->name);
    }
    // Plotted variables are watched as well; unlike the watches above, these names go to the
    // session as given, with no pattern expansion.
    for (const std::string &name : opt.live.traces.plots)
        session.watch(name);
    // The assignments are all split first and handed over in a single call, so nothing is forced
    // before the last one has been read.
    std::vector<std::pair<std::string, std::string>> forced;
    for (const std::string &assignment : opt.forces)
        forced.push_back(qxhost::split_assignment(assignment));
    session.force(forced);
}

// Decides between the two kinds of run: any one of --sim, --cycles or --scenario is enough to
// leave live mode.
bool counted_in_cycles(const options &opt)
{
    return opt.cycles.simulated || opt.cycles.cycles ||
           !opt.cycles.scenario_file.empty();
}

// Throws instead of silently ignoring an option that a run counted in cycles would not carry out.
// It is called before the trace files are set up.
void refuse_live_only_options(const options &opt)
{
    if (!opt.forces.empty() && !opt.cycles.scenario_file.empty())
        throw std::runtime_error("--force and --scenario do not mix: force "
                                 "in the scenario (@1 force NAME VALUE)");
    if (opt.live.python.enabled || opt.live.sync.period_ms > 0 ||
        !opt.live.record.file.empty())
        throw std::runtime_error("--python, --sync-period-ms and --record "
                                 "work in live runs only, without --sim, "
                                 "--cycles or --scenario");
}

// A run counted in cycles, simulated or real, with its trace files: from
// the samples, or in real time with --lossless from the runtime's trace.
int run_in_cycles(qxhost::deliverable &plc, qxhost::debug_session &session,
                  const options &opt)
{
    refuse_live_only_options(opt);
    // A copy, as opt is const and the shared settings and the observer still have to be added.
    qxhost::cycle_command_options cycles = opt.cycles;
    cycles.seconds = opt.live.seconds;
    cycles.tick_ns = opt.live.tick_ns;
    cycles.every = opt.live.watch.every;
    cycles.show_log = opt.live.watch.show_log;
    // Progress is shown only when stderr is a terminal, so redirected output holds no progress
    // line.
    cycles.progress = !opt.quiet && plat_is_terminal(stderr);
    // A tick_ns of 0 means that no tick was asked for; the library's own common tick time is used
    // then.
    const uint64_t tick =
        opt.live.tick_ns ? opt.live.tick_ns : *plc.api().common_ticktime__;
    const uint64_t period = qxhost::cycle_period_ns(tick);
    // The order of these locals matters: the ring is handed the trace, so it is declared after it
    // and destroyed before it.
    std::optional<qxhost::trace_stream> trace;
    if (opt.live.traces.wanted())
        trace.emplace(opt.live.traces, plc.description(), period);
    std::optional<qxhost::ring_trace> ring;
    // With --sim the ring stays empty even if --lossless was given, and the trace is fed from the
    // samples instead.
    if (trace && opt.live.traces.lossless && !opt.cycles.simulated)
        ring.emplace(plc, qxhost::watched_names(session), *trace,
                     *plc.api().__tick, period);
    uint32_t last_cycle = 0;
    // The observer captures these locals by reference. That holds because it is stored in the
    // local cycles, which does not outlive run_in_cycles.
    if (trace)
        cycles.observers.push_back([&](const qxhost::cycle_view &cycle) {
            last_cycle = cycle.cycle;
            // Just one source feeds the trace: with a ring the observer only passes on the cycle
            // number, otherwise it records the sample, if this cycle has one.
            if (ring)
                ring->seen(cycle.cycle);
            else if (cycle.sample)
                trace->record(*cycle.sample, cycle.time_ns);
        });
    // Started just before the cycles run, and finished right after them with the number of the
    // last cycle observed, which is still 0 when none was.
    if (ring)
        ring->start();
    const int code = qxhost::run_cycle_command(plc, session, cycles);
    if (ring) {
        ring->finish(last_cycle);
        qxhost::report_ring_trace(*ring);
    }
    // Without a trace there is nothing to write, which counts as written.
    const bool written = !trace || trace->finish();
    // Reads as (code != 0 || written) ? code : 1. A failed run keeps its own code, so 2 stays 2
    // whatever the trace did; a run that ended with 0 but could not finish its trace returns 1.
    return code != 0 || written ? code : 1;
}

// The order protects the retain files: the library is loaded and the watches and forces are
// accepted before --fresh removes anything, so a mistyped variable name ends the run with the
// retained values still there.
int run(const options &opt)
{
    auto plc = qxhost::deliverable::load(opt.library_dir, opt.name);
    qxhost::debug_session session(*plc);
    prepare(session, opt);
    if (opt.fresh)
        qxhost::remove_retain_files(*plc);
    if (counted_in_cycles(opt))
        return run_in_cycles(*plc, session, opt);
    // Copied because the live run also needs the deliverable's name, which the parser stored
    // outside live.
    qxhost::live_run_options live = opt.live;
    live.name = opt.name;
    return qxhost::run_live(*plc, session, live);
}

// A subcommand as the first argument has a command line of its own.
int subcommand(int argc, char **argv, bool *handled)
{
    using command = int (*)(int, char **, const std::string &);
    static const std::pair<const char *, command> subcommands[] = {
        {"serve", qxhost::serve_command},
        {"modbus-map", qxhost::modbus_map_command},
    };
    *handled = false;
    if (argc < 2)
        return 0;
    // Only an exact match of the first argument counts. A deliverable with one of these names
    // cannot be given first, but it can follow an option, as in -L DIR serve.
    for (const auto &[name, run] : subcommands) {
        if (std::string(argv[1]) == name) {
            *handled = true;
            // The arguments are shifted by one, so the command sees its own name as argv[0]. The
            // library folder must come from the host's argv[0], which is no longer visible to the
            // command after the shift.
            return run(argc - 1, argv + 1,
                       qxhost::default_library_dir(argv[0]));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool handled = false;
    // Tried before the host's own options are parsed, as the parser below would take the
    // subcommand's name for a deliverable. The flag is needed because an exit code of 0 alone does
    // not tell whether a command ran.
    const int code = subcommand(argc, argv, &handled);
    if (handled)
        return code;
    CLI::App app{"Runs a quabrix PLC program library with real ticks, or "
                 "simulated in virtual time."};
    options opt;
    // Set before the option is added, since capture_default_str puts the value held at that moment
    // into the help text.
    opt.library_dir = qxhost::default_library_dir(argv[0]);
    app.add_option("deliverable", opt.name, "Deliverable to run, e.g. dorvik1")
        ->required();
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding the libraries and their descriptions")
        ->capture_default_str();
    app.add_option(
           "-s,--seconds", opt.live.seconds,
           "Stop after this many seconds (default: until quit or Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--tick-ns", opt.live.tick_ns,
                   "Set the base tick in nanoseconds before start");
    // A vector option would otherwise go on taking the arguments that follow: in -w OUT1 dorvik1
    // the deliverable's name would become a second watch.
    app.add_option("-w,--watch", opt.watches,
                   "Show this variable in the samples (repeatable): a name, "
                   "a glob such as 'OUT*', or a block instance for its "
                   "members")
        ->allow_extra_args(false);
    app.add_option("-f,--force", opt.forces,
                   "Hold a variable at a value: NAME=VALUE (repeatable)")
        ->allow_extra_args(false);
    app.add_flag("--log", opt.live.watch.show_log,
                 "Show the message log's records");
    app.add_option(
        "--every", opt.live.watch.every,
        "Show every Nth sample (default: only samples that changed)");
    qxhost::add_python_options(app, opt.live.python);
    qxhost::add_sync_options(app, opt.live.sync);
    qxhost::add_trace_options(app, opt.live.traces);
    app.add_flag(
        "--sim", opt.cycles.simulated,
        "Simulate: run the cycles as fast as possible in virtual time");
    app.add_option("--cycles", opt.cycles.cycles, "Run this many cycles");
    app.add_option(
        "--scenario", opt.cycles.scenario_file,
        "Carry out and check a scenario file (see docs/scenarios.md)");
    app.add_option("--record", opt.live.record.file,
                   "Record a live run as a scenario that replays it exactly "
                   "with --sim (see docs/scenarios.md)");
    app.add_flag("--record-expect", opt.live.record.expectations,
                 "With --record: also record the values seen as "
                 "expectations");
    app.add_flag("--plain", opt.live.plain,
                 qxhost::console_table::available()
                     ? "Print lines even on a terminal, instead of the "
                       "watch table"
                     : "Print lines (this build always does: it has no "
                       "watch table)");
    app.add_flag("--quiet", opt.quiet,
                 "No progress line in a long simulated run on a terminal");
    app.add_flag("--fresh", opt.fresh,
                 "Remove the retain file first: start from initial values");
    app.footer("While it runs, type: watch NAME, unwatch NAME, force NAME "
               "VALUE, write NAME VALUE, release NAME, release all, list, "
               "vars [GLOB], log LEVEL TEXT, stats, quit.");
    int exit_code = 0;
    if (!qxhost::parse_options(app, argc, argv, &exit_code))
        return exit_code;
    // Option errors have been dealt with above; whatever loading, preparing or running throws ends
    // here as one line on stderr and exit code 1.
    try {
        return run(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-host: %s\n", e.what());
        return 1;
    }
}
