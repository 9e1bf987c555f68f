// Ctrl-C, which ends a run early: live, simulated or followed in real time;
// and for a service also SIGTERM, the signal a service manager stops it by.
#pragma once

namespace qxhost {

// Installs the Ctrl-C handler; a second Ctrl-C is left to the default.
void catch_interrupts();
// Ctrl-C and SIGTERM both stop; a second of either is left to the default.
void catch_stop_signals();
bool interrupted();

} // namespace qxhost
