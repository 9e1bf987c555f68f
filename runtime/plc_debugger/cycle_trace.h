// The cycle trace's ring, shared by the PLC thread, which appends a record
// per cycle (cycle_trace_append.cpp), and the host's calls that configure,
// read and stop it (cycle_trace_host.cpp). Internal.
//
// The ring holds depth + 1 slots of record_words words: the latest depth
// complete records, and the slot the next record is being written into.
// Every access to the slots is an atomic 32-bit access (release stores,
// acquire loads), so a reader may copy a slot while the PLC thread
// overwrites it; it checks afterwards, against the head, which records
// could have been overwritten meanwhile and counts those as dropped.
//
// The configuration (the variables, the sizes, the slots) changes only
// while recording is off and the PLC thread is not appending: the host
// clears trace_recording, then waits until trace_appending is 0. The PLC
// thread sets trace_appending before it looks at trace_recording, so one of
// the two sees the other.
#pragma once

#include "quabrix.h"

#include <cstdint>

namespace qx {

// Where a traced value is copied from: a direct cell's value at its fixed
// address; a pointer or output cell through its entry, as the sample reads
// it (its target, or its forced value while forced).
struct trace_source {
    const uint8_t *direct;
    const dbgvardsc_t *entry;
    uint32_t size;
};

struct trace_config {
    trace_source sources[QX_TRACE_MAX_VARIABLES];
    uint32_t count;
    uint32_t record_size; // bytes, a multiple of 4
    uint32_t depth;
    uint32_t slots; // depth + 1
};

extern trace_config trace;
// QX_TRACE_AREA_SIZE bytes of slots.
extern uint32_t trace_area[];
// Records appended since the configuration; the PLC thread's alone to
// advance, read by the host.
extern uint32_t trace_head;
// 1 while the PLC thread is to append.
extern uint32_t trace_recording;
// 1 while the PLC thread is inside an append.
extern uint32_t trace_appending;

// Called at the end of every cycle's pass, on the PLC thread.
void trace_cycle();
// The next record goes into the first slot; only while not appending.
void trace_restart_slots();

} // namespace qx
