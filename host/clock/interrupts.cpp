/*
 * Keeps the first stop signal in one atomic, which the handler writes and the query functions
 * read; the handler itself stops nothing.
 */
#include "clock/interrupts.h"

#include "platform.h"

#include <atomic>
#include <csignal>

namespace qxhost {

namespace {

std::atomic<int> signal_seen{0};

// A second one of the same signal is left to the default.
extern "C" void on_interrupt(int signal)
{
    int none = 0;
    // Stored only while the value is still 0, so SIGTERM after Ctrl-C leaves Ctrl-C as the reason.
    signal_seen.compare_exchange_strong(none, signal);
    std::signal(signal, SIG_DFL);
}

} // namespace

void catch_interrupts()
{
    catch_stop_signals();
    // A result of 0 means there is no such signal to catch.
    if (const int hangup = plat_hangup_signal())
        std::signal(hangup, on_interrupt);
}

void catch_stop_signals()
{
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

bool interrupted() { return signal_seen.load() != 0; }

const char *interrupt_name()
{
    const int signal = signal_seen.load();
    if (signal == 0)
        return "";
    if (signal == SIGINT)
        return "Ctrl-C";
    return signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

} // namespace qxhost
