// DORVIK5: the latch pair of DORVIK4, clocked by an internal 500 ms pulse
// generator instead of an input.
#pragma once

#include "standard_blocks.h"

// CLOCK_PULSE has to keep its value between cycles, because both latches read it before the
// generator updates it. B_SET_PULSE also crosses into the next cycle, where it clears LATCH_A,
// whereas A_SET_PULSE is used by the B latch in the cycle that produces it. Both latches start
// FALSE, so INIT_PULSE has to set LATCH_A before the clock can move anything.
#define DORVIK5_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, T_IN, BOOL, 0)                                                      \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, LATCH_A, BOOL, 0)                                                   \
    VAR(P, LATCH_B, BOOL, 0)                                                   \
    VAR(P, SPARE2, BOOL, 0)                                                    \
    VAR(P, INIT_PULSE, BOOL, 0)                                                \
    VAR(P, A_SET_PULSE, BOOL, 0)                                               \
    VAR(P, B_SET_PULSE, BOOL, 0)                                               \
    VAR(P, CLOCK_PULSE, BOOL, 0)                                               \
    FB(P, CLOCK_TIMER, TON)                                                    \
    FB(P, INIT_TRIG, R_TRIG)                                                   \
    FB(P, A_SET_TRIG, R_TRIG)                                                  \
    FB(P, B_SET_TRIG, R_TRIG)

QX_DECLARE_PROGRAM(DORVIK5)
