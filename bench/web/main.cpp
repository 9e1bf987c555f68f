// quabrix-bench-web: the web monitor streaming orvanta2 with all 111
// variables watched to clients on loopback: whether every cycle reaches a
// client that keeps up, the host's CPU per client, and the PLC's wake
// latency (the probe's, in the same process) with the clients reading
// against none.
#include "latency_summary.h"
#include "paired_rounds.h"
#include "probe_run.h"
#include "schedule.h"
#include "web_load.h"

#include "platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

// Defaults hold for whatever the command line leaves out; main replaces library_dir before
// parsing, so its default depends on where the executable is.
struct options {
    std::string library_dir;
    double seconds = 10;
    int clients = 4;
    // Has no command-line option, so the probe's tick stays at 1 ms, as the help text of --cycles
    // says.
    uint32_t probe_tick_ms = 1;
    uint32_t cycles = 5000;
    int rounds = 3;
    std::vector<uint32_t> orvanta_ticks_ms = {20, 1};
};

// std::clock covers all threads of the process, so the PLC, the server and the reading clients are
// counted together, and a share of one core can exceed 100%.
double cpu_seconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Process CPU over seconds of streaming to clients (0: the server with
// no one reading), and what each client read.
struct streaming {
    double cpu_s = 0;
    double wall_s = 0;
    uint64_t published = 0;
    std::vector<bench::stream_reading> readings;
};

// Takes the published count, CPU and clock before the clients start and again after they are
// joined, so that starting and stopping them falls inside both the CPU and the wall figures. The
// load itself keeps running, which lets one load serve several calls.
streaming stream_for(bench::web_load &load, int clients, double seconds)
{
    streaming result;
    const uint64_t published = load.published();
    const double cpu = cpu_seconds();
    const int64_t begin = plat_monotonic_ns();
    load.start_clients(clients);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    result.readings = load.stop_clients();
    result.wall_s = (plat_monotonic_ns() - begin) / 1e9;
    result.cpu_s = cpu_seconds() - cpu;
    result.published = load.published() - published;
    return result;
}

void delivery(const options &opt, uint32_t tick_ms)
{
    // Widened before multiplying: in 32 bits the product would overflow from 4295 ms on.
    bench::web_load load(opt.library_dir, int64_t{tick_ms} * 1000000);
    // Lets the PLC and server run for half a second before the first measurement, keeping their
    // start out of the idle figures.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const streaming idle = stream_for(load, 0, opt.seconds);
    const streaming busy = stream_for(load, opt.clients, opt.seconds);
    std::printf("orvanta2, 111 variables, tick %u ms, %.1f s each:\n", tick_ms,
                opt.seconds);
    std::printf("  no client: %llu samples published, process CPU %.1f%% of "
                "one core\n",
                static_cast<unsigned long long>(idle.published),
                100 * idle.cpu_s / idle.wall_s);
    // The last figure is the rise in CPU share divided by the clients: 10% idle and 30% with 4
    // clients gives 5% each. It includes the clients' own reading, since they are threads of this
    // process. The option check keeps the divisor above 0.
    std::printf("  %d clients: %llu samples published, process CPU %.1f%% of "
                "one core, %.2f%% per client above no client\n",
                opt.clients, static_cast<unsigned long long>(busy.published),
                100 * busy.cpu_s / busy.wall_s,
                100 * (busy.cpu_s / busy.wall_s - idle.cpu_s / idle.wall_s) /
                    opt.clients);
    for (size_t i = 0; i < busy.readings.size(); ++i) {
        const bench::stream_reading &r = busy.readings[i];
        std::printf("    client %zu: %llu samples (%.0f/s), %.0f kB/s, missed "
                    "%llu (gaps seen %llu)\n",
                    i + 1, static_cast<unsigned long long>(r.samples),
                    r.samples / busy.wall_s, r.bytes / busy.wall_s / 1000,
                    static_cast<unsigned long long>(r.missed),
                    static_cast<unsigned long long>(r.gaps));
    }
}

// Runs the probe once with a web load beside it and returns the p99 in microseconds. The load is
// built even for 0 clients, so the two sides of a pair differ only in the clients reading, not in
// the server or orvanta2 running.
double probe_p99(const options &opt, uint32_t orvanta_tick_ms, int clients)
{
    std::unique_ptr<bench::web_load> load;
    bench::side_load beside;
    beside.start = [&](qxhost::deliverable &) {
        load = std::make_unique<bench::web_load>(
            opt.library_dir, int64_t{orvanta_tick_ms} * 1000000);
        load->start_clients(clients);
    };
    // Joins the clients, then destroys the load, so that the next run starts with a new one.
    beside.stop = [&] {
        load->stop_clients();
        load.reset();
    };
    const bench::probe_run run = bench::run_probe(
        opt.library_dir, int64_t{opt.probe_tick_ms} * 1000000, opt.cycles,
        [] {}, beside);
    const auto summary =
        bench::summarize_ns(bench::match_schedule(run).latencies_ns);
    std::printf("  probe wake latency, orvanta2 at %u ms, %d clients: p50 "
                "%.1f us, p99 %.1f us, max %.1f us\n",
                orvanta_tick_ms, clients, summary.p50_us, summary.p99_us,
                summary.max_us);
    return summary.p99_us;
}

void wake_latency(const options &opt, uint32_t orvanta_tick_ms)
{
    // Each round supplies a run without clients and one with them; the flag picks which, and the
    // clients' count is the only thing it changes.
    const bench::paired_medians p99 =
        bench::median_of_pairs(opt.rounds, [&](bool loaded) {
            return probe_p99(opt, orvanta_tick_ms, loaded ? opt.clients : 0);
        });
    std::printf("median p99 of %d rounds, orvanta2 at %u ms: no client %.1f "
                "us, %d clients %.1f us, ratio %.2f\n",
                opt.rounds, orvanta_tick_ms, p99.without, opt.clients, p99.with,
                p99.ratio());
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"The web monitor's event streams: delivery, CPU per client "
                 "and the PLC's wake latency beside them"};
    options opt;
    // Expects the executable in bin/ with lib/ beside it, whatever the current directory.
    opt.library_dir =
        (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "lib")
            .string();
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding orvanta2, cycle_probe and their "
                   "descriptions")
        ->capture_default_str();
    app.add_option("--seconds", opt.seconds, "Length of each delivery run")
        ->capture_default_str();
    app.add_option("--clients", opt.clients, "Clients reading the stream")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("-n,--cycles", opt.cycles,
                   "Expiries of each probe run (tick 1 ms)")
        ->capture_default_str();
    app.add_option("--rounds", opt.rounds,
                   "Probe runs with no client and with the clients, in turn")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--orvanta-tick-ms", opt.orvanta_ticks_ms,
                   "orvanta2's ticks to measure at")
        ->capture_default_str();
    // Returns from main itself on a bad option or a request for help, before any library is
    // loaded.
    CLI11_PARSE(app, argc, argv);
    try {
        // All delivery runs finish before the first probe run, and each has destroyed its own load
        // by then.
        for (uint32_t tick : opt.orvanta_ticks_ms)
            delivery(opt, tick);
        for (uint32_t tick : opt.orvanta_ticks_ms)
            wake_latency(opt, tick);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-bench-web: %s\n", e.what());
        return 1;
    }
}
