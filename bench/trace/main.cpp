// What tracing costs a simulated run: orvanta2 for N cycles (a) as a bare
// loop calling __run, nothing watched (the floor), (b) as the host runs it
// with every variable watched and a CSV trace written, samples decoded
// without texts, and (c) the same with every value formatted as text each
// cycle (what the host did before). Prints nanoseconds per cycle and the
// ratio to the floor; the figures are in docs/benchmarks.md.
//
//   quabrix-bench-trace LIB_DIR [CYCLES] [CSV_PATH]
#include "clock/host_clock.h"
#include "clock/nanoseconds.h"
#include "debug/debug_session.h"
#include "load/deliverable.h"
#include "sim/sim_cycles.h"
#include "trace/trace_stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct settings {
    std::string library_dir;
    uint32_t cycles = 1'000'000;
    std::string csv = "bench_trace.csv";
};

// The floor: the cycle function in a loop, virtual time stamped as a
// simulated run does, nothing watched.
double floor_ns(const settings &s)
{
    auto plc = qxhost::deliverable::load(s.library_dir, "orvanta2");
    const qxhost::exports &api = plc->api();
    *api.common_ticktime__ = qxhost::kSilentTickNs;
    if (!plc->start())
        return 0;
    const int64_t started = qxhost::now_ns();
    for (uint32_t cycle = 1; cycle <= s.cycles; ++cycle) {
        *api.__CURRENT_TIME = qxhost::iec_time_of(int64_t{cycle} * 20'000'000);
        api.__run();
    }
    const int64_t elapsed = qxhost::now_ns() - started;
    plc->stop();
    return static_cast<double>(elapsed) / s.cycles;
}

// The host's simulated run with every variable watched and a CSV trace;
// texts formats every value of every sample as well.
double traced_ns(const settings &s, bool texts)
{
    auto plc = qxhost::deliverable::load(s.library_dir, "orvanta2");
    qxhost::debug_session session(*plc);
    for (const qxhost::variable_info &variable : plc->description().variables)
        session.watch(variable.name);
    qxhost::trace_files files;
    files.csv = s.csv;
    qxhost::trace_stream trace(files, plc->description(), 20'000'000);
    size_t formatted = 0;
    const qxhost::cycle_hooks hooks{
        [](uint32_t) { return false; },
        [&](const qxhost::cycle_view &cycle) {
            if (texts) {
                for (size_t i = 0; i < cycle.sample->values.size(); ++i)
                    formatted += qxhost::text_of(*cycle.sample, i).size();
            }
            trace.record(*cycle.sample, cycle.time_ns);
            return true;
        }};
    const int64_t started = qxhost::now_ns();
    qxhost::run_simulated(*plc, session, s.cycles, 20'000'000, hooks);
    const int64_t elapsed = qxhost::now_ns() - started;
    trace.finish();
    std::remove(s.csv.c_str());
    // Printed, so that the formatting is not left out.
    if (texts)
        std::printf("%zu characters formatted\n", formatted);
    return static_cast<double>(elapsed) / s.cycles;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIB_DIR [CYCLES] [CSV_PATH]\n",
                     argv[0]);
        return 1;
    }
    settings s;
    s.library_dir = argv[1];
    if (argc > 2)
        s.cycles = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (argc > 3)
        s.csv = argv[3];
    const double floor = floor_ns(s);
    const double traced = traced_ns(s, false);
    const double formatted = traced_ns(s, true);
    std::fprintf(stderr,
                 "orvanta2, %u cycles, every variable watched:\n"
                 "  floor (__run in a loop)          %8.0f ns/cycle\n"
                 "  host, CSV trace                  %8.0f ns/cycle  %.2fx\n"
                 "  host, CSV trace, values as text  %8.0f ns/cycle  %.2fx\n",
                 s.cycles, floor, traced, traced / floor, formatted,
                 formatted / floor);
    return 0;
}
