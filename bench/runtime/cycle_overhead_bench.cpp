// What a cycle costs besides the program: one simulated cycle of the empty
// program IDLE (the time stamp, then __run, as a simulating host drives it)
// with debugging off, against a plain loop calling the program body
// directly, and that loop with the cycle's clock reading added.
#include "bench_libraries.h"

#include <benchmark/benchmark.h>

namespace bench {

namespace {

const char *const empty_library = "bench_empty";

using body_function = void (*)(void *);

void cycle_empty_program(benchmark::State &state)
{
    const qxhost::exports &api = started_library(empty_library).api();
    for (auto _ : state) {
        api.PLC_GetTime(api.__CURRENT_TIME);
        api.__run();
    }
}

// The body and its instance, as the resource calls them.
struct program_call {
    body_function body;
    void *instance;
};

program_call idle_program()
{
    const qxhost::deliverable &plc = loaded_library(empty_library);
    return {reinterpret_cast<body_function>(plc.symbol("IDLE_body__")),
            plc.symbol("RES0__INSTANCE0")};
}

void cycle_body_direct(benchmark::State &state)
{
    const program_call program = idle_program();
    for (auto _ : state) {
        program.body(program.instance);
        benchmark::ClobberMemory();
    }
}

void cycle_body_with_clock(benchmark::State &state)
{
    const qxhost::exports &api = loaded_library(empty_library).api();
    const program_call program = idle_program();
    IEC_TIME now{};
    for (auto _ : state) {
        api.PLC_GetTime(&now);
        program.body(program.instance);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(cycle_empty_program);
BENCHMARK(cycle_body_direct);
BENCHMARK(cycle_body_with_clock);

} // namespace bench
