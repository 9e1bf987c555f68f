// State of the sample handed from the PLC thread to the host. Internal.
#pragma once

#include <cstdint>

// End of the sample being built or last built.
extern uint8_t *buffer_cursor;
// 0: the PLC thread may build a sample; 1: the host holds the last one.
// Changed only by compare-and-exchange.
extern volatile int32_t buffer_state;
// __tick of the cycle that published last.
extern uint32_t __debug_tick;
// Samples published since start, and how many of them GetDebugData has
// handed over: a wake-up with nothing new to hand over is the stop's, an
// empty sample. Counting, rather than resetting buffer_cursor at stop,
// keeps a sample whole that the host was woken for just before the stop.
extern uint32_t samples_published;
extern uint32_t samples_handed;
