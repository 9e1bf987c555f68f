// Running a started deliverable in real time until a deadline or an
// interrupt (Ctrl-C).
#pragma once

#include <cstdint>

namespace qxhost {

struct run_report {
    uint32_t ticks = 0;
    double elapsed_seconds = 0;
    bool interrupted = false;
};

// Installs the Ctrl-C handler; a second Ctrl-C is left to the default.
void catch_interrupts();
bool interrupted();

// Sleeps in short steps until seconds have passed (forever when seconds is
// not positive) or an interrupt arrives.
void wait_for_end(double seconds, bool *was_interrupted);

} // namespace qxhost
