#include "clock/interrupts.h"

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

} // namespace qxhost
