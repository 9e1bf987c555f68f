// The signals that end a run early. A live, simulated or real-time run
// stops cleanly (traces closed, PLC stopped) on Ctrl-C, SIGTERM and a
// hang-up of its terminal; a service stops on Ctrl-C and SIGTERM only and
// keeps running when its terminal hangs up.
#pragma once

namespace qxhost {

// A run's stop signals: Ctrl-C, SIGTERM and SIGHUP. A second one of the
// same signal is left to the default.
void catch_interrupts();
// A service's: Ctrl-C and SIGTERM.
void catch_stop_signals();
bool interrupted();
// What stopped the run, for its closing line: "Ctrl-C", "SIGTERM" or
// "SIGHUP"; empty while none came.
const char *interrupt_name();

} // namespace qxhost
