// quabrix-bench-cycle: how precisely the PLC thread wakes. Runs the probe
// deliverable for a number of real ticks, matches each cycle's stamp to the
// timer's absolute schedule and reports the wake-up latencies, optionally
// beside cyclictest running at the same time with the same period.
#include "cyclictest_file.h"
#include "cyclictest_run.h"
#include "latency_dump.h"
#include "platform.h"
#include "probe_stamps.h"
#include "report.h"
#include "thread_scheduling.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// Settings from the command line. The initialisers are the defaults, in force for any option the
// user leaves out.
struct options {
    std::string library_dir;
    std::string label = "this host";
    uint32_t tick_ms = 1;
    uint32_t cycles = 10000;
    bool normal = false;
    std::string cyclictest;
    std::string cyclictest_histogram;
    uint32_t cyclictest_wait_s = 120;
    int cyclictest_cpu = 3;
    uint32_t histogram_us = 100000;
    uint32_t lead_ms = 200;
    std::string dump;
};

std::string default_library_dir(const char *argv0)
{
    namespace fs = std::filesystem;
    // /opt/x/bin/tool gives /opt/x/lib. A relative argv0 is resolved against the current folder;
    // PATH is not searched.
    return (fs::absolute(argv0).parent_path().parent_path() / "lib").string();
}

// Chooses the source of the comparison: a histogram path wins over a program to run, and with
// neither the result is null, which run() takes as no comparison.
std::unique_ptr<bench::cyclictest_side> start_cyclictest(const options &opt)
{
    if (!opt.cyclictest_histogram.empty())
        return std::make_unique<bench::cyclictest_file>(
            opt.cyclictest_histogram, opt.cyclictest_wait_s);
    if (opt.cyclictest.empty())
        return nullptr;
    bench::cyclictest_options ct;
    ct.program = opt.cyclictest;
    ct.cpu = opt.cyclictest_cpu;
    ct.realtime = !opt.normal;
    // Milliseconds to microseconds: a tick of 1 ms gives an interval of 1000. With the same number
    // of loops as cycles, both runs last about equally long.
    ct.interval_us = int64_t{opt.tick_ms} * 1000;
    ct.loops = opt.cycles;
    ct.histogram_us = opt.histogram_us;
    auto run = std::make_unique<bench::cyclictest_run>(ct);
    run->start();
    // Let it set up its thread, so that the two runs overlap.
    plat_sleep_ms(opt.lead_ms);
    return run;
}

// Carries out the benchmark in order and fills the report step by step. If a step throws, the
// unique_ptr's destructor still waits for a cyclictest started here and removes its files before
// main prints the error.
int run(const options &opt)
{
    bench::bench_report report;
    report.label = opt.label;
    // For the probe this flag only selects the report's wording and targets; it is not passed to
    // run_probe.
    report.realtime = !opt.normal;
    auto cyclictest = start_cyclictest(opt);
    if (cyclictest)
        report.cyclictest_description = cyclictest->description();
    // The callback looks at the threads while the PLC thread exists; once run_probe returns, that
    // thread has been joined.
    report.run = bench::run_probe(
        opt.library_dir, int64_t{opt.tick_ms} * 1000000, opt.cycles,
        [&] { report.scheduling = bench::describe_thread_scheduling(); });
    // Matching needs the finished run, and the summary needs the latencies that matching yields,
    // so the order is fixed.
    report.match = bench::match_schedule(report.run);
    report.ours = bench::summarize_ns(report.match.latencies_ns);
    // Dumped before waiting for cyclictest, so the latencies are written even if finish() throws.
    if (!opt.dump.empty())
        bench::dump_latencies(report.match, opt.dump);
    // May block until cyclictest ends or its file appears. Without a comparison the optional stays
    // empty, and the report leaves out the ratios.
    if (cyclictest)
        report.cyclictest = cyclictest->finish();
    bench::print_report(report);
    return 0;
}

void add_options(CLI::App &app, options &opt)
{
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding cycle_probe and its description")
        ->capture_default_str();
    // A tick of 0 would divide by zero when stamps are matched to expiries, so the range starts at
    // 1.
    app.add_option("-t,--tick-ms", opt.tick_ms, "Tick in whole milliseconds")
        ->check(CLI::Range(1u, 1000u))
        ->capture_default_str();
    // Two stamps are the fewest that give a period. The upper bound stays 16 below the stamp
    // buffer's capacity, which leaves room for cycles outside the measured expiries, such as the
    // one the stop causes.
    app.add_option("-n,--cycles", opt.cycles, "Expiries to measure")
        ->check(CLI::Range(2u, probe::stamp_capacity - 16))
        ->capture_default_str();
    app.add_flag("--normal", opt.normal,
                 "Label the run as normal scheduling and run cyclictest "
                 "without real-time priority");
    app.add_option("--label", opt.label, "Name of the target in the report")
        ->capture_default_str();
    app.add_option("--cyclictest", opt.cyclictest,
                   "Run this cyclictest alongside, e.g. /usr/bin/cyclictest");
    app.add_option("--cyclictest-histogram", opt.cyclictest_histogram,
                   "Compare with the histogram of a cyclictest the caller "
                   "started instead; the file must appear whole (renamed "
                   "into place) when that run ends");
    app.add_option("--cyclictest-wait-s", opt.cyclictest_wait_s,
                   "How long to wait for that histogram after the probe's "
                   "run")
        ->capture_default_str();
    app.add_option("--cyclictest-cpu", opt.cyclictest_cpu,
                   "CPU for cyclictest's measuring thread")
        ->capture_default_str();
    app.add_option("--histogram-us", opt.histogram_us,
                   "Range of cyclictest's histogram in microseconds")
        ->capture_default_str();
    app.add_option("--dump", opt.dump,
                   "Write every latency to this file, one \"expiry "
                   "latency_ns\" line each");
    app.add_option("--lead-ms", opt.lead_ms,
                   "Head start given to cyclictest before the probe starts")
        ->capture_default_str();
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Measures the wake-up latency of the PLC thread."};
    options opt;
    // Must come before add_options, because capture_default_str records the value for the help
    // text at that moment.
    opt.library_dir = default_library_dir(argv[0]);
    add_options(app, opt);
    // The macro returns from main by itself on --help or a parse error, so nothing is started
    // then.
    CLI11_PARSE(app, argc, argv);
    try {
        return run(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-bench-cycle: %s\n", e.what());
        return 1;
    }
}
