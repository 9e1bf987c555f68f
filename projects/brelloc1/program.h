// BRELLOC: moisture value from a raw reading, DRY/WET classification and
// watering cycles (pump until ten counted pulses, soak 60 s, repeat until
// wet), with start and stop requests and an indicator output.
#pragma once

#include "standard_blocks.h"

// Lists the program's state once, as name, type and start value, so that one list can be expanded
// with whatever macros are passed as VAR, RETAIN and FB. Plain values go through VAR and start at
// 0. The counter, the timers and the edge detectors go through FB without a start value, because
// each is a block with memory of its own that has to last from one cycle to the next. MOISTURE_RAW
// is an unsigned 16-bit WORD and MOISTURE a signed INT, so a value passing from one to the other
// needs a conversion, and the REAL variables hold the fractional steps between them.
#define BRELLOC_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, START_REQ, BOOL, 0)                                                 \
    VAR(P, STOP_REQ, BOOL, 0)                                                  \
    VAR(P, COUNT_IN, BOOL, 0)                                                  \
    VAR(P, PUMP_OUT, BOOL, 0)                                                  \
    VAR(P, SIGNAL_OUT, BOOL, 0)                                                \
    VAR(P, MOISTURE_RAW, WORD, 0)                                              \
    VAR(P, INIT_PULSE, BOOL, 0)                                                \
    VAR(P, MOISTURE, INT, 0)                                                   \
    VAR(P, DRY, BOOL, 0)                                                       \
    VAR(P, WET, BOOL, 0)                                                       \
    VAR(P, CYCLE_END, BOOL, 0)                                                 \
    VAR(P, CYCLE_ON, BOOL, 0)                                                  \
    VAR(P, CLOCK_PULSE, BOOL, 0)                                               \
    VAR(P, BLINK_RESET, BOOL, 0)                                               \
    VAR(P, BLINK, BOOL, 0)                                                     \
    VAR(P, DOSE_DONE, BOOL, 0)                                                 \
    VAR(P, PUMP_ON, BOOL, 0)                                                   \
    VAR(P, SOAK_ON, BOOL, 0)                                                   \
    VAR(P, SOAK_DONE, BOOL, 0)                                                 \
    VAR(P, RETRY, BOOL, 0)                                                     \
    FB(P, DOSE_CTU, CTU)                                                       \
    FB(P, CLOCK_TIMER, TON)                                                    \
    FB(P, SOAK_TIMER, TON)                                                     \
    FB(P, INIT_TRIG, R_TRIG)                                                   \
    VAR(P, SHR_OUT, WORD, 0)                                                   \
    VAR(P, TO_REAL_OUT, REAL, 0.0f)                                            \
    VAR(P, MUL_OUT, REAL, 0.0f)                                                \
    VAR(P, TO_INT_OUT, INT, 0)                                                 \
    VAR(P, LT_OUT, BOOL, 0)                                                    \
    VAR(P, GT_OUT, BOOL, 0)                                                    \
    FB(P, DRY_EDGE, R_TRIG)                                                    \
    FB(P, START_EDGE, R_TRIG)                                                  \
    FB(P, COUNT_EDGE, R_TRIG)                                                  \
    FB(P, CYCLE_EDGE1, R_TRIG)                                                 \
    FB(P, CYCLE_EDGE2, R_TRIG)                                                 \
    FB(P, PUMP_FALL, F_TRIG)                                                   \
    FB(P, SOAK_FALL1, F_TRIG)                                                  \
    FB(P, SOAK_FALL2, F_TRIG)

// Only the program name is passed here, so the list above has to be defined first and keep its
// matching prefix. Each R_TRIG and F_TRIG in it remembers one previous input: two uses that must
// see the same edge in one cycle need two instances, since a second call on a shared one finds no
// change.
QX_DECLARE_PROGRAM(BRELLOC)
