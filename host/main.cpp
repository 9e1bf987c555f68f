// quabrix-host: loads a PLC program library by name, runs it with real
// ticks and stops it cleanly after a given time or on Ctrl-C.
#include "deliverable.h"
#include "platform.h"
#include "run_clock.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

struct options {
    std::string name;
    std::string library_dir;
    double seconds = 0;
    uint64_t tick_ns = 0;
};

std::string default_library_dir(const char *argv0)
{
    namespace fs = std::filesystem;
    fs::path bin = fs::absolute(argv0).lexically_normal().parent_path();
    return (bin.parent_path() / "lib").string();
}

int run(const options &opt)
{
    auto plc = qxhost::deliverable::load(opt.library_dir, opt.name);
    const qxhost::exports &api = plc->api();
    if (opt.tick_ns)
        *api.common_ticktime__ = opt.tick_ns;
    const uint32_t first_tick = *api.__tick;
    qxhost::catch_interrupts();
    if (!plc->start()) {
        std::fprintf(stderr, "%s: startPLC failed\n", opt.name.c_str());
        return 1;
    }
    std::printf("%s: running %s, tick %.3f ms%s\n", opt.name.c_str(),
                plc->description().program.c_str(),
                static_cast<double>(*api.common_ticktime__) / 1e6,
                opt.seconds > 0 ? "" : " (Ctrl-C stops)");
    std::fflush(stdout);
    const int64_t started = plat_monotonic_ns();
    bool interrupted = false;
    qxhost::wait_for_end(opt.seconds, &interrupted);
    plc->stop();
    const double elapsed =
        static_cast<double>(plat_monotonic_ns() - started) / 1e9;
    std::printf("%s: stopped%s after %u ticks in %.3f s\n", opt.name.c_str(),
                interrupted ? " by Ctrl-C" : "", *api.__tick - first_tick,
                elapsed);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Runs a quabrix PLC program library with real ticks."};
    options opt;
    opt.library_dir = default_library_dir(argv[0]);
    app.add_option("deliverable", opt.name, "Deliverable to run, e.g. dorvik1")
        ->required();
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding the libraries and their descriptions")
        ->capture_default_str();
    app.add_option("-s,--seconds", opt.seconds,
                   "Stop after this many seconds (default: run until Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--tick-ns", opt.tick_ns,
                   "Set the base tick in nanoseconds before start");
    CLI11_PARSE(app, argc, argv);
    try {
        return run(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-host: %s\n", e.what());
        return 1;
    }
}
