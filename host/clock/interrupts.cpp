#include "clock/interrupts.h"

#include "platform.h"

#include <atomic>
#include <csignal>

namespace qxhost {

namespace {

std::atomic<bool> interrupt_seen{false};

extern "C" void on_interrupt(int)
{
    interrupt_seen.store(true);
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

void catch_interrupts() { std::signal(SIGINT, on_interrupt); }

bool interrupted() { return interrupt_seen.load(); }

void wait_for_end(double seconds, bool *was_interrupted)
{
    const int64_t start = plat_monotonic_ns();
    const int64_t limit = static_cast<int64_t>(seconds * 1e9);
    while (!interrupted() &&
           (limit <= 0 || plat_monotonic_ns() - start < limit))
        plat_sleep_ms(10);
    *was_interrupted = interrupted();
}

} // namespace qxhost
