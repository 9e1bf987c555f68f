// quabrix-bench-modbus: the Modbus server's round trip and throughput on
// loopback, and whether the PLC feels it: the probe's wake latency with
// the server fed by its samples and hammered by clients, side by side
// with the same run without them.
#include "latency_summary.h"
#include "modbus_load.h"
#include "paired_rounds.h"
#include "probe_feed.h"
#include "probe_run.h"
#include "schedule.h"

#include "load/deliverable.h"
#include "platform.h"
#include "service/modbus/modbus_server.h"
#include "values/value_bytes.h"

#include <CLI/CLI.hpp>
#include <quabrix.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

// Defaults of the command line; main replaces library_dir before the options are parsed.
struct options {
    std::string library_dir;
    double seconds = 3;
    uint32_t tick_ms = 1;
    uint32_t cycles = 10000;
    int load_clients = 4;
    int rounds = 5;
};

// 125 WORDs: the unit the clients read 100 registers from.
qxhost::project_description register_bank()
{
    qxhost::project_description d;
    d.deliverable = "bank";
    for (uint32_t i = 0; i < 125; ++i) {
        // Appended, not "W" + ...: GCC 12 at -O3 warns falsely on that.
        std::string name = "W";
        name += std::to_string(i);
        d.variables.push_back({i, name, "WORD", QX_WORD, false});
    }
    return d;
}

// One sample in which every variable holds c. Entries follow the order of d.variables, and the raw
// bytes of the uint16_t fill exactly one WORD; the text form stays empty.
qxhost::debug_sample bank_sample(const qxhost::project_description &d,
                                 uint16_t c)
{
    qxhost::debug_sample sample;
    sample.tick = c;
    for (const auto &v : d.variables) {
        sample.values.push_back({v.name, ""});
        sample.raw.push_back({v.type_code, qxhost::text::bytes_of(c)});
    }
    return sample;
}

qxhost::modbus_unit unit_of(uint8_t id, const qxhost::project_description &d)
{
    qxhost::modbus_unit unit;
    unit.id = id;
    unit.name = d.deliverable;
    unit.map = qxhost::default_modbus_map(d);
    return unit;
}

// Port 0 lets the system pick a free port, so callers must ask server.port() for the real one. The
// 16 client places have to hold load_clients plus the one that reads the probe, 5 by default.
qxhost::modbus_settings free_port()
{
    qxhost::modbus_settings settings;
    settings.port = 0;
    settings.max_clients = 16;
    return settings;
}

// Throughput of the server alone, with no PLC running. The bank is published once before the
// clients start, so that their reads find a sample, and its values then stay the same.
void round_trips(const options &opt, int clients)
{
    const auto bank = register_bank();
    qxhost::modbus_server server({unit_of(1, bank)}, free_port(), {});
    server.publish(1, bank_sample(bank, 0));
    const int64_t begin = plat_monotonic_ns();
    bench::modbus_load load(server.port(), clients, {1, 0, 100});
    std::this_thread::sleep_for(std::chrono::duration<double>(opt.seconds));
    // The clients are joined before the clock is read, so elapsed_s also covers their last
    // requests, and the vectors they filled are no longer written to.
    load.stop();
    const double elapsed_s = (plat_monotonic_ns() - begin) / 1e9;
    const auto times = load.round_trips_ns();
    const auto summary = bench::summarize_ns(times);
    // The rate counts successful requests alone: failed ones have no entry in times and are
    // printed separately.
    std::printf("read of 100 registers, %d client%s: %llu requests in %.1f s, "
                "%.0f requests/s; round trip p50 %.1f us, p99 %.1f us, max "
                "%.1f us; %llu failed\n",
                clients, clients == 1 ? "" : "s",
                static_cast<unsigned long long>(times.size()), elapsed_s,
                times.size() / elapsed_s, summary.p50_us, summary.p99_us,
                summary.max_us,
                static_cast<unsigned long long>(load.failures()));
}

// One run of the probe, with or without the Modbus load, reduced to its wake latencies. Without
// load, beside keeps its default state and the pointers stay null, which is why the later uses of
// them are guarded by loaded.
bench::latency_summary cycle_run(const options &opt, bool loaded)
{
    const auto bank = register_bank();
    // These outlive the callbacks because their counters are read after run_probe returns. The
    // server is declared first so that it is destroyed last, after the feed that publishes into
    // it.
    std::unique_ptr<qxhost::modbus_server> server;
    std::unique_ptr<bench::probe_feed> feed;
    std::unique_ptr<bench::modbus_load> bank_load, probe_load;
    int64_t load_begin = 0;
    bench::side_load beside;
    if (loaded) {
        beside.start = [&](qxhost::deliverable &probe) {
            // Unit 1 is the running probe, kept up to date by the feed; unit 2 is the bank, which
            // gets a single sample here.
            server = std::make_unique<qxhost::modbus_server>(
                std::vector{unit_of(1, probe.description()), unit_of(2, bank)},
                free_port(), qxhost::modbus_log{});
            server->publish(2, bank_sample(bank, 1));
            feed = std::make_unique<bench::probe_feed>(probe, *server, 1);
            // Reads before the first sample would be refused (busy).
            while (feed->published() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Taken after the wait for the first sample, so the request rate printed below leaves
            // that wait out.
            load_begin = plat_monotonic_ns();
            bank_load = std::make_unique<bench::modbus_load>(
                server->port(), opt.load_clients,
                bench::client_reads{2, 0, 100});
            // Zero registers makes this client read the single bit at address 0 instead of
            // registers.
            probe_load = std::make_unique<bench::modbus_load>(
                server->port(), 1, bench::client_reads{1, 0, 0});
        };
        // Clients end before the feed, so the server keeps receiving fresh samples for as long as
        // it is being read.
        beside.stop = [&] {
            bank_load->stop();
            probe_load->stop();
            feed->stop();
        };
    }
    // The tick is widened to 64 bits before it becomes nanoseconds: 1 ms gives 1000000, while a
    // 32-bit product would overflow from 4295 ms on.
    const bench::probe_run run = bench::run_probe(
        opt.library_dir, int64_t{opt.tick_ms} * 1000000, opt.cycles, [] {},
        beside);
    const auto match = bench::match_schedule(run);
    const auto summary = bench::summarize_ns(match.latencies_ns);
    std::printf("cycle wake latency, tick %u ms, %llu expiries, %s: p50 %.1f "
                "us, p99 %.1f us, max %.1f us\n",
                opt.tick_ms, static_cast<unsigned long long>(summary.samples),
                loaded ? "with the Modbus load" : "without load",
                summary.p50_us, summary.p99_us, summary.max_us);
    if (loaded) {
        const double seconds = (run.stop_ns - load_begin) / 1e9;
        const auto requests = bank_load->round_trips_ns().size() +
                              probe_load->round_trips_ns().size();
        std::printf("  the load meanwhile: %zu samples published, %zu "
                    "requests (%.0f/s) from %d + 1 clients, %llu failed\n",
                    static_cast<size_t>(feed->published()), requests,
                    requests / seconds, opt.load_clients,
                    static_cast<unsigned long long>(bank_load->failures() +
                                                    probe_load->failures()));
    }
    return summary;
}

int run(const options &opt)
{
    std::printf("Modbus TCP on loopback (127.0.0.1)\n");
    round_trips(opt, 1);
    round_trips(opt, 4);
    // The callback is run for both settings, and the p99 of each run is what enters the medians. A
    // single outlying run therefore weighs little in the printed result.
    const bench::paired_medians p99 = bench::median_of_pairs(
        opt.rounds, [&](bool loaded) { return cycle_run(opt, loaded).p99_us; });
    std::printf("median p99 of %d rounds: without load %.1f us, with the "
                "Modbus load %.1f us, ratio %.2f\n",
                opt.rounds, p99.without, p99.with, p99.ratio());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Round trip and throughput of the Modbus server, and the "
                 "PLC's wake latency beside it"};
    options opt;
    // Takes lib beside the folder of the executable: /x/bin/tool gives /x/lib. It is set before
    // the option is added, because capture_default_str records the value at that moment for the
    // help text.
    opt.library_dir =
        (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "lib")
            .string();
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding cycle_probe and its description")
        ->capture_default_str();
    app.add_option("--seconds", opt.seconds, "Length of each throughput run")
        ->capture_default_str();
    app.add_option("-t,--tick-ms", opt.tick_ms, "The probe's tick")
        ->capture_default_str();
    app.add_option("-n,--cycles", opt.cycles, "Expiries of each cycle run")
        ->capture_default_str();
    // A median needs at least one pair of runs, so zero and negative counts are refused while
    // parsing.
    app.add_option("--rounds", opt.rounds,
                   "Cycle runs without and with the load, in turn")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--clients", opt.load_clients,
                   "Clients reading 100 registers beside the probe")
        ->capture_default_str();
    // The macro returns from main by itself on --help or a bad argument, so the benchmark doesn't
    // start then.
    CLI11_PARSE(app, argc, argv);
    try {
        return run(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-bench-modbus: %s\n", e.what());
        return 1;
    }
}
