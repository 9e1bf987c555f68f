// The exported calls in any order a host might make them: the input is a
// sequence of calls (start, stop, cycles, watching and forcing, suspending
// and resuming the debugger, samples, the log, the Python loop, tick
// alignment, re-arming the timer), each with its arguments, against the
// runtime of a program of every type code. The timer is kept silent, so
// every cycle runs where the input puts it. Every run ends stopped.
//
// Invariants, after each call: the watch and force flags are exactly what
// the registrations and resets since the run began left; a sample never
// exceeds the sample capacity; a log record read back is whole (its full
// size, its level's text as written); start and stop return their
// documented results for the state the run is in; the Python loop's
// step after a stop returns at once with no request.
#include "all_codes_program.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "scratch_dir.h"

#include "debug_sample.h"
#include "runtime.h"

#include <cstring>
#include <vector>

namespace {

// Far beyond any run, so that no cycle comes from the timer.
constexpr uint64_t kSilentNs = 1000000000000000ull;
constexpr uint8_t kWatchBits = VAR_WATCHED | VAR_FORCED;
constexpr int kMaxCalls = 64;

struct run_model {
    bool running = false;
    bool stopped_once = false;
    bool section_held = false;
    std::vector<uint8_t> watch_bits;
};

run_model model;

void check_flags()
{
    for (uint32_t i = 0; i < fuzz::table_size(); ++i) {
        const dbgvardsc_t &entry = fuzz::table()[i];
        if (entry.type_code >= QX_TYPE_NONE)
            continue;
        FUZZ_CHECK((*fuzz::flags_byte(entry) & kWatchBits) ==
                   model.watch_bits[i]);
    }
}

void start()
{
    common_ticktime__ = kSilentNs;
    const int result = startPLC(0, nullptr);
    FUZZ_CHECK(result == (model.running ? 1 : 0));
    model.running = true;
}

void stop()
{
    if (model.section_held) {
        resumeDebug();
        model.section_held = false;
    }
    const int result = stopPLC();
    FUZZ_CHECK((result != 0) == model.running);
    model.stopped_once |= model.running;
    model.running = false;
}

void cycles(fuzz::input &in)
{
    if (!model.running)
        return;
    for (int n = in.byte() % 4; n >= 0; --n)
        __run();
}

void register_variable(fuzz::input &in)
{
    const uint32_t index = in.u16() % (fuzz::table_size() + 2);
    const bool forces = in.byte() & 1;
    uint8_t force[128];
    in.fill(force, sizeof force);
    RegisterDebugVariable(static_cast<int>(index), forces ? force : nullptr);
    if (index < fuzz::table_size() &&
        fuzz::table()[index].type_code < QX_TYPE_NONE)
        model.watch_bits[index] |= forces ? kWatchBits : VAR_WATCHED;
}

void reset_variables()
{
    ResetDebugVariables();
    for (uint8_t &bits : model.watch_bits)
        bits = 0;
}

// The section is taken only where it is free: a second suspendDebug on the
// same thread would wait for itself, as a host's would.
void suspend_or_resume(fuzz::input &in)
{
    if (!model.running)
        return;
    if (model.section_held) {
        resumeDebug();
        model.section_held = false;
        return;
    }
    const int disable = in.byte() & 1;
    FUZZ_CHECK(suspendDebug(disable) == 0);
    // Switching debugging off gives the section back at once.
    model.section_held = disable == 0;
}

// Taken only where it cannot wait: stopped, or a sample waiting.
void take_sample()
{
    if (model.running) {
        if (!plat_sem_try_take(&debug_wait_sem_object))
            return;
        plat_sem_release(&debug_wait_sem_object);
    }
    uint32_t tick = 0;
    uint32_t size = 0;
    void *buffer = nullptr;
    if (GetDebugData(&tick, &size, &buffer) == 0) {
        FUZZ_CHECK(size <= qx_sample_capacity);
        FUZZ_CHECK(buffer == debug_buffer);
        FreeDebugData();
    }
}

void log_and_read_back(fuzz::input &in)
{
    const uint8_t level = in.byte() % (QX_LOG_LEVELS + 1);
    const std::vector<uint8_t> text = in.bytes(in.byte());
    const int stored =
        LogMessage(level, reinterpret_cast<const char *>(text.data()),
                   static_cast<uint32_t>(text.size()));
    FUZZ_CHECK(stored == (level < QX_LOG_LEVELS ? 1 : 0));
    if (!stored)
        return;
    const uint32_t index = GetLogCount(level) - 1;
    char read[256];
    uint32_t tick = 0;
    int32_t sec = 0;
    int32_t nsec = 0;
    const uint32_t got =
        GetLogMessage(level, index, read, sizeof read, &tick, &sec, &nsec);
    FUZZ_CHECK(got == text.size());
    FUZZ_CHECK(text.empty() ||
               std::memcmp(read, text.data(), text.size()) == 0);
    FUZZ_CHECK(got == 0 || tick == __tick);
}

// The Python loop's step waits for a request while a run lives: only
// after a stop does it return at once (with no request).
void python_step()
{
    if (model.running || !model.stopped_once)
        return;
    void *id = nullptr;
    FUZZ_CHECK(PythonIterator("", &id) == nullptr);
}

void rearm_timer(fuzz::input &in)
{
    if (!model.running)
        return;
    // Silent either way: far ahead, or near the longest tick there is.
    const uint32_t step = in.u32();
    const uint64_t next =
        (in.byte() & 1) ? UINT64_MAX - step : kSilentNs + step * uint64_t{1000};
    PLC_SetTimer(next, next);
}

void one_call(fuzz::input &in)
{
    switch (in.byte() % 11) {
    case 0:
        start();
        break;
    case 1:
        stop();
        break;
    case 2:
        cycles(in);
        break;
    case 3:
        register_variable(in);
        break;
    case 4:
        reset_variables();
        break;
    case 5:
        suspend_or_resume(in);
        break;
    case 6:
        take_sample();
        break;
    case 7:
        log_and_read_back(in);
        break;
    case 8:
        python_step();
        break;
    case 9:
        if (model.running)
            align_tick(static_cast<int8_t>(in.byte()));
        break;
    default:
        rearm_timer(in);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::keep_paths_absolute(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_scratch_dir();
    fuzz::remove_file(rb_file);
    fuzz::remove_file(rb_file_bckp);
    model = run_model{};
    model.watch_bits.assign(fuzz::table_size(), 0);
    ResetDebugVariables();
    ResetLogCount();
    fuzz::input in(data, size);
    for (int call = 0; call < kMaxCalls && !in.empty(); ++call) {
        one_call(in);
        check_flags();
    }
    stop();
    check_flags();
    return 0;
}
