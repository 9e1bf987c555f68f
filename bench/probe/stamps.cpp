// Storage of the stamps, exported so that the runner reads them after the
// PLC thread has ended.
#include "stamps.h"

extern "C" {
QX_API int64_t probe_stamps[probe::stamp_capacity];
QX_API uint32_t probe_count;
}

void probe_record(int64_t now_ns)
{
    if (probe_count < probe::stamp_capacity)
        probe_stamps[probe_count] = now_ns;
    ++probe_count;
}
