// stress_test --library PATH [--seconds S] [--restarts N]
//
// Loads the library (the mixed_cells fixture: every access kind, retained
// values of several types), runs it at a 1 ms tick for S seconds while
// host threads all at once edit the watch list (register, force, reset,
// suspend, resume), read every sample, write the log at every level, read
// it back, answer Python requests, and drain the cycle trace while
// reconfiguring it. Then it stops and starts the library
// N times in the same process, with the log threads still running.
//
// It fails when the program did not run exactly once per tick, when a
// sample, a log record or a trace record comes back damaged (a trace
// record's tick not the one after the last but for the drops, or its COUNT
// not the tick's), or when a thread sees an
// error; ThreadSanitizer and LeakSanitizer builds add their own checks.
// The figures (cycles, samples, records, requests, resident size) are
// printed, not asserted.
#include "stress_threads.h"

#include "load/deliverable.h"
#include "platform.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct options {
    std::string library;
    double seconds = 3;
    int restarts = 1000;
};

bool parse(int argc, char **argv, options *o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--library")
            o->library = argv[i + 1];
        else if (option == "--seconds")
            o->seconds = std::atof(argv[i + 1]);
        else if (option == "--restarts")
            o->restarts = std::atoi(argv[i + 1]);
        else
            return false;
    }
    return !o->library.empty();
}

long resident_kib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One run under full load: every host thread at once.
void loaded_run(stress::target &t, double seconds, stress::figures &f)
{
    const uint32_t tick0 = *t.lib.api().__tick;
    const int16_t count0 = t.count();
    *t.lib.api().common_ticktime__ = 1000000;
    if (!t.lib.start()) {
        f.fault("startPLC failed");
        return;
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    threads.emplace_back(stress::edit_watch_list, std::ref(t), std::ref(done),
                         std::ref(f));
    threads.emplace_back(stress::read_samples, std::ref(t), std::ref(f));
    for (int writer = 0; writer < 2; ++writer)
        threads.emplace_back(stress::write_log, std::ref(t), writer,
                             std::ref(done), std::ref(f));
    threads.emplace_back(stress::read_log, std::ref(t), std::ref(done),
                         std::ref(f));
    threads.emplace_back(stress::answer_python, std::ref(t), std::ref(done),
                         std::ref(f));
    threads.emplace_back(stress::read_trace, std::ref(t), std::ref(done),
                         std::ref(f));
    const int64_t end =
        plat_monotonic_ns() + static_cast<int64_t>(seconds * 1e9);
    while (plat_monotonic_ns() < end)
        plat_sleep_ms(10);
    // Stopping wakes the sample reader with an empty sample, then fails it.
    t.lib.stop();
    done = true;
    for (std::thread &thread : threads)
        thread.join();
    const uint32_t cycles = *t.lib.api().__tick - tick0;
    f.cycles += cycles;
    // COUNT is never forced: it must have counted every cycle exactly once.
    if (t.count() != static_cast<int16_t>(count0 + cycles))
        f.fault("COUNT " + std::to_string(t.count()) + " after " +
                std::to_string(cycles) + " cycles from " +
                std::to_string(count0));
}

// Start and stop in a loop, some stops before the first cycle, with log
// traffic from other threads throughout.
void restart_many_times(stress::target &t, int restarts, stress::figures &f)
{
    std::atomic<bool> done{false};
    std::thread writer(stress::write_log, std::ref(t), 0, std::ref(done),
                       std::ref(f));
    std::thread reader(stress::read_log, std::ref(t), std::ref(done),
                       std::ref(f));
    for (int i = 0; i < restarts; ++i) {
        const uint32_t tick0 = *t.lib.api().__tick;
        const int16_t count0 = t.count();
        if (!t.lib.start()) {
            f.fault("start " + std::to_string(i) + " failed");
            break;
        }
        if (i % 2)
            plat_sleep_ms(2);
        t.lib.stop();
        ++f.restarts;
        const uint32_t cycles = *t.lib.api().__tick - tick0;
        if (t.count() != static_cast<int16_t>(count0 + cycles))
            f.fault("restart " + std::to_string(i) + ": COUNT did not count");
    }
    done = true;
    writer.join();
    reader.join();
}

} // namespace

int main(int argc, char **argv)
{
    options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: %s --library PATH [--seconds S] [--restarts N]\n",
                     argv[0]);
        return 2;
    }
    const std::string library = fs::absolute(o.library).string();
    const fs::path dir = fs::temp_directory_path() /
                         ("quabrix-stress-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);

    stress::figures f;
    {
        stress::target t(library);
        f.rss_start_kib = resident_kib();
        loaded_run(t, o.seconds, f);
        f.rss_after_load_kib = resident_kib();
        restart_many_times(t, o.restarts, f);
        f.rss_end_kib = resident_kib();
    }
    f.print(o.seconds);
    fs::current_path(dir.parent_path());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return f.faults.empty() ? 0 : 1;
}
