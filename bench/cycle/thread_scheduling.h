// How the threads of this process are scheduled, as /proc tells where it
// exists: the runtime picks the PLC thread's policy itself, so the report
// says what it got.
#pragma once

#include <string>

namespace bench {

// E.g. "SCHED_OTHER x1, SCHED_FIFO/40 x1", or "unknown (no /proc)".
std::string describe_thread_scheduling();

} // namespace bench
