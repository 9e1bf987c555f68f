// DORVIK6: a set/reset latch pair with a first-cycle set; reset dominates.
#pragma once

#include "standard_blocks.h"

// With both inputs FALSE each latch holds its own last value. INIT_PULSE acts on LATCH_A alone, so
// a start with both inputs FALSE leaves LATCH_A TRUE and LATCH_B FALSE until RESET_IN comes.
#define DORVIK6_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, SET_IN, BOOL, 0)                                                    \
    VAR(P, RESET_IN, BOOL, 0)                                                  \
    VAR(P, LATCH_A, BOOL, 0)                                                   \
    VAR(P, LATCH_B, BOOL, 0)                                                   \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, INIT_PULSE, BOOL, 0)                                                \
    FB(P, INIT_TRIG, R_TRIG)

QX_DECLARE_PROGRAM(DORVIK6)
