// For scale beside the retain save: what the file system alone charges for
// its steps, with one stdio call each. Renaming a freshly written file over
// an older one (the backup step), and creating a new file, writing it in
// one piece and closing it. range(0): file size in bytes (46 and 1084 are
// the sizes of the two retain programs' files).
#include "timing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace bench {

namespace {

const char *const fresh_name = "file_steps_fresh";
const char *const older_name = "file_steps_older";

void write_file(const char *name, const std::vector<char> &bytes)
{
    std::FILE *file = std::fopen(name, "wb");
    if (!file)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    std::fclose(file);
}

void file_rename_over_older(benchmark::State &state)
{
    const std::vector<char> bytes(static_cast<size_t>(state.range(0)), 'r');
    write_file(older_name, bytes);
    std::vector<int64_t> durations;
    for (auto _ : state) {
        write_file(fresh_name, bytes);
        durations.push_back(timed_iteration(
            state, [] { std::rename(fresh_name, older_name); }));
    }
    std::remove(older_name);
    report_spread(state, durations, 1000.0, "_us");
}

void file_create_write_close(benchmark::State &state)
{
    const std::vector<char> bytes(static_cast<size_t>(state.range(0)), 'c');
    std::vector<int64_t> durations;
    for (auto _ : state) {
        std::remove(fresh_name);
        durations.push_back(
            timed_iteration(state, [&] { write_file(fresh_name, bytes); }));
    }
    std::remove(fresh_name);
    report_spread(state, durations, 1000.0, "_us");
}

} // namespace

BENCHMARK(file_rename_over_older)->Arg(46)->Arg(1084)->UseManualTime();
BENCHMARK(file_create_write_close)->Arg(46)->Arg(1084)->UseManualTime();

} // namespace bench
