// quabrix-bench-runtime: the costs of the runtime's per-cycle debug pass,
// of a cycle itself, its cycle trace, its message log and its retain save,
// and what a host that stalls receives through the sample and through the
// trace, measured
// with Google Benchmark on the benchmark programs' libraries.
//
// The retain file goes into a fresh folder inside $BENCH_WORK_PARENT, by
// default build/bench (beside bin/ and lib/, on the disk that holds the
// build), removed at the end. Google Benchmark's own options apply.
#include "bench_libraries.h"
#include "work_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The build folder: the executable is in its bin/.
fs::path build_dir(const char *argv0)
{
    return fs::absolute(argv0).parent_path().parent_path();
}

fs::path work_parent(const char *argv0)
{
    const char *parent = std::getenv("BENCH_WORK_PARENT");
    return parent && *parent ? fs::path(parent) : build_dir(argv0);
}

int run(const char *argv0)
{
    bench::set_library_dir((build_dir(argv0) / "lib").string());
    const fs::path before = fs::current_path();
    int status = 0;
    {
        bench::work_dir work(work_parent(argv0));
        // Libraries save their retain file in the current directory.
        fs::current_path(work.path());
        benchmark::AddCustomContext("work_dir", work.path().string());
        if (benchmark::RunSpecifiedBenchmarks() == 0)
            status = 1;
        // Final cycles (saving) run here, still inside the work folder.
        bench::close_libraries();
        fs::current_path(before);
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 1;
    try {
        status = run(argv[0]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quabrix-bench-runtime: %s\n", error.what());
    }
    benchmark::Shutdown();
    return status;
}
