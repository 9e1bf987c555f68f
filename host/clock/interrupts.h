// Ctrl-C, which ends a run early: live, simulated or followed in real time.
#pragma once

namespace qxhost {

// Installs the Ctrl-C handler; a second Ctrl-C is left to the default.
void catch_interrupts();
bool interrupted();

} // namespace qxhost
