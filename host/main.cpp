// quabrix-host: loads a PLC program library by name, runs it with real
// ticks, watches and forces its variables by name, shows its log, and stops
// it cleanly after a given time, on Ctrl-C or on quit.
#include "commands.h"
#include "deliverable.h"
#include "platform.h"
#include "python_thread.h"
#include "run_clock.h"
#include "scenario_command.h"
#include "sync_run.h"
#include "trace_outputs.h"
#include "watch_run.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The command line as parsed. seconds and tick_ns are stored once here and copied into the watch
// or cycle options by whichever path runs.
struct options {
    std::string name;
    std::string library_dir;
    double seconds = 0;
    // 0 keeps the library's own tick.
    uint64_t tick_ns = 0;
    std::vector<std::string> watches;
    std::vector<std::string> forces;
    qxhost::watch_options watch;
    qxhost::python_options python;
    qxhost::sync_schedule sync;
    qxhost::trace_files traces;
    qxhost::cycle_command_options cycles;
    bool fresh = false;
};

std::string default_library_dir(const char *argv0)
{
    namespace fs = std::filesystem;
    // Normalizing first matters: from /work/bin, "./quabrix-host" becomes
    // /work/bin/./quabrix-host, and without it the two parent steps would end at /work/bin instead
    // of /work. The result is /work/lib.
    fs::path bin = fs::absolute(argv0).lexically_normal().parent_path();
    return (bin.parent_path() / "lib").string();
}

// The watch list of the command line; throws before anything is forced
// when one entry does not fit.
void prepare(qxhost::debug_session &session, const options &opt)
{
    for (const std::string &name : opt.watches)
        session.watch(name);
    // Plotted variables join the watch list, whether or not --watch names them too.
    for (const std::string &name : opt.traces.plots)
        session.watch(name);
    // Every assignment is split before the single force call, so the session receives the list as
    // a whole.
    std::vector<std::pair<std::string, std::string>> forced;
    for (const std::string &assignment : opt.forces)
        forced.push_back(qxhost::split_assignment(assignment));
    session.force(forced);
}

const char *ending(const qxhost::watch_report &report)
{
    // Ctrl-C takes precedence if both flags are set; neither gives an empty ending.
    if (report.interrupted)
        return " by Ctrl-C";
    return report.quit ? " by quit" : "";
}

// Any one of the three options selects the counted path, so --cycles or --scenario works without
// --sim.
bool counted_in_cycles(const options &opt)
{
    return opt.cycles.simulated || opt.cycles.cycles ||
           !opt.cycles.scenario_file.empty();
}

int run_in_cycles(qxhost::deliverable &plc, qxhost::debug_session &session,
                  const options &opt)
{
    if (!opt.forces.empty() && !opt.cycles.scenario_file.empty())
        throw std::runtime_error("--force and --scenario do not mix: force "
                                 "in the scenario (@1 force NAME VALUE)");
    // Works on a copy because opt is const, and fills in the settings that both ways of running
    // share.
    qxhost::cycle_command_options cycles = opt.cycles;
    cycles.seconds = opt.seconds;
    cycles.tick_ns = opt.tick_ns;
    cycles.every = opt.watch.every;
    cycles.show_log = opt.watch.show_log;
    return qxhost::run_cycle_command(plc, session, cycles);
}

int run(const options &opt)
{
    // Declared first and so destroyed last: the session, python thread and sync run below are all
    // built on *plc and must go before it, also when an exception unwinds.
    auto plc = qxhost::deliverable::load(opt.library_dir, opt.name);
    const qxhost::exports &api = plc->api();
    qxhost::debug_session session(*plc);
    prepare(session, opt);
    if (opt.fresh)
        qxhost::remove_retain_files();
    // Leaves before the tick is set and the program started here; run_cycle_command receives the
    // tick through its options.
    if (counted_in_cycles(opt))
        return run_in_cycles(*plc, session, opt);
    // Written before start, and read back below for the banner, the recorder and the statistics,
    // so they all see the tick in force.
    if (opt.tick_ns)
        *api.common_ticktime__ = opt.tick_ns;
    // The counter need not begin at zero, so the ticks run are reported as a difference: from 5 to
    // 1005 is 1000.
    const uint32_t first_tick = *api.__tick;
    qxhost::catch_interrupts();
    if (!plc->start()) {
        std::fprintf(stderr, "%s: startPLC failed\n", opt.name.c_str());
        return 1;
    }
    // Nanoseconds to milliseconds: 20000000 prints as 20.000.
    std::printf("%s: running %s, tick %.3f ms%s\n", opt.name.c_str(),
                plc->description().program.c_str(),
                static_cast<double>(*api.common_ticktime__) / 1e6,
                opt.seconds > 0 ? "" : " (Ctrl-C or quit stops)");
    std::fflush(stdout);
    const int64_t started = plat_monotonic_ns();
    // prepare handed over the watches and forces before the start; they are applied once the
    // program has started.
    session.apply();
    qxhost::python_thread python(*plc, opt.python);
    qxhost::sync_run sync(*plc, opt.sync, opt.seconds);
    qxhost::watch_options watch = opt.watch;
    watch.seconds = opt.seconds;
    qxhost::trace_recorder recorder(opt.name, *api.common_ticktime__);
    qxhost::run_stats stats(first_tick, *api.common_ticktime__);
    // The recorder and stats are locals lent by pointer for the length of run_watched. A null
    // recorder means that no trace file was asked for.
    watch.recorder = opt.traces.wanted() ? &recorder : nullptr;
    watch.stats = &stats;
    const qxhost::watch_report report =
        qxhost::run_watched(*plc, session, watch);
    // Both helpers finish before the elapsed time and the tick count are taken, so the time they
    // need is part of the figure.
    python.finish();
    sync.finish();
    const double elapsed =
        static_cast<double>(plat_monotonic_ns() - started) / 1e9;
    std::printf("%s: stopped%s after %u ticks in %.3f s\n", opt.name.c_str(),
                ending(report), *api.__tick - first_tick, elapsed);
    // Must precede figures(), so that the printed line is worked out with the final count.
    stats.set_cycles_run(*api.__tick - first_tick);
    std::printf("%s: %s\n", opt.name.c_str(),
                qxhost::stats_line(stats.figures()).c_str());
    // A trace file that cannot be written makes the exit status 1 even after a good run.
    return qxhost::write_trace_files(recorder, opt.traces) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Runs a quabrix PLC program library with real ticks, or "
                 "simulated in virtual time."};
    options opt;
    // Set before the option is added, because capture_default_str copies the value into the help
    // text at that moment.
    opt.library_dir = default_library_dir(argv[0]);
    app.add_option("deliverable", opt.name, "Deliverable to run, e.g. dorvik1")
        ->required();
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding the libraries and their descriptions")
        ->capture_default_str();
    app.add_option(
           "-s,--seconds", opt.seconds,
           "Stop after this many seconds (default: until quit or Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--tick-ns", opt.tick_ns,
                   "Set the base tick in nanoseconds before start");
    // A vector option would otherwise take several values after one flag, and "-w NAME dorvik1"
    // would swallow the deliverable's name. --force has the same setting for the same reason.
    app.add_option("-w,--watch", opt.watches,
                   "Show this variable in the samples (repeatable)")
        ->allow_extra_args(false);
    app.add_option("-f,--force", opt.forces,
                   "Hold a variable at a value: NAME=VALUE (repeatable)")
        ->allow_extra_args(false);
    app.add_flag("--log", opt.watch.show_log, "Show the message log's records");
    app.add_option(
        "--every", opt.watch.every,
        "Show every Nth sample (default: only samples that changed)");
    qxhost::add_python_options(app, opt.python);
    qxhost::add_sync_options(app, opt.sync);
    qxhost::add_trace_options(app, opt.traces);
    app.add_flag(
        "--sim", opt.cycles.simulated,
        "Simulate: run the cycles as fast as possible in virtual time");
    app.add_option("--cycles", opt.cycles.cycles, "Run this many cycles");
    app.add_option(
        "--scenario", opt.cycles.scenario_file,
        "Carry out and check a scenario file (see docs/scenarios.md)");
    app.add_flag("--fresh", opt.fresh,
                 "Remove the retain file first: start from initial values");
    app.footer("While it runs, type: watch NAME, unwatch NAME, force NAME "
               "VALUE, release NAME, release all, list, log LEVEL TEXT, "
               "stats, quit.");
    // The macro returns from main by itself after --help or a bad command line, so run only sees
    // options that parsed.
    CLI11_PARSE(app, argc, argv);
    // Errors thrown while loading, preparing or running end here as one line on stderr and status
    // 1.
    try {
        return run(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-host: %s\n", e.what());
        return 1;
    }
}
