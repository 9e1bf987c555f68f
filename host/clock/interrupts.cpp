#include "clock/interrupts.h"

#include <atomic>
#include <csignal>

namespace qxhost {

namespace {

std::atomic<bool> interrupt_seen{false};

// A second one of the same signal is left to the default.
extern "C" void on_interrupt(int signal)
{
    interrupt_seen.store(true);
    std::signal(signal, SIG_DFL);
}

} // namespace

void catch_interrupts() { std::signal(SIGINT, on_interrupt); }

void catch_stop_signals()
{
    catch_interrupts();
    std::signal(SIGTERM, on_interrupt);
}

bool interrupted() { return interrupt_seen.load(); }

} // namespace qxhost
