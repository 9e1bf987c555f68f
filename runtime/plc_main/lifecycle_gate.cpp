// Who may start and who may stop: one state word that every startPLC and
// stopPLC passes, from whichever thread, so that exactly one start and one
// stop at a time do the work.
#include "runtime.h"

#include <atomic>

namespace {

enum run_state : int { stopped, starting, running, stopping };

std::atomic<int> state{stopped};

// Set on the PLC thread, and on a thread while it starts or stops the PLC:
// a stop from there would wait for itself or clean up under its own cycle.
thread_local bool inside_the_lifecycle = false;

// Another thread's start or stop is in progress: it ends within a cycle.
void wait_while(run_state passing)
{
    while (state.load(std::memory_order_acquire) == passing)
        plat_sleep_ms(1);
}

} // namespace

bool claim_start()
{
    int seen = stopped;
    if (!state.compare_exchange_strong(seen, starting,
                                       std::memory_order_acq_rel))
        return false;
    inside_the_lifecycle = true;
    return true;
}

void end_start(bool started)
{
    inside_the_lifecycle = false;
    state.store(started ? running : stopped, std::memory_order_release);
}

stop_claim claim_stop()
{
    if (inside_the_lifecycle)
        return stop_claim::refused;
    for (;;) {
        int seen = state.load(std::memory_order_acquire);
        if (seen == stopped)
            return stop_claim::nothing_runs;
        if (seen == starting) {
            wait_while(starting);
            continue;
        }
        if (seen == stopping) {
            wait_while(stopping);
            return stop_claim::nothing_runs;
        }
        if (state.compare_exchange_strong(seen, stopping,
                                          std::memory_order_acq_rel)) {
            inside_the_lifecycle = true;
            return stop_claim::mine;
        }
    }
}

void end_stop()
{
    inside_the_lifecycle = false;
    state.store(stopped, std::memory_order_release);
}

void mark_plc_thread(bool on) { inside_the_lifecycle = on; }

bool plc_run_exists()
{
    return state.load(std::memory_order_acquire) != stopped;
}
