// DORVIK4: a toggle flip-flop, a pair of latches that swap on every rising
// edge of T_IN.
#pragma once

#include "standard_blocks.h"

// B_SET_PULSE is written at the end of one cycle and read by the A latch in the next, so it has to
// be kept here and not in a local. T_EDGE1 to T_EDGE4 watch the same input but can't be merged
// into one instance: R_TRIG stores the input it saw last, and a second call in the same cycle
// would report no edge.
#define DORVIK4_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, T_IN, BOOL, 0)                                                      \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, LATCH_A, BOOL, 0)                                                   \
    VAR(P, LATCH_B, BOOL, 0)                                                   \
    VAR(P, SPARE2, BOOL, 0)                                                    \
    VAR(P, INIT_PULSE, BOOL, 0)                                                \
    VAR(P, A_SET_PULSE, BOOL, 0)                                               \
    VAR(P, B_SET_PULSE, BOOL, 0)                                               \
    FB(P, INIT_TRIG, R_TRIG)                                                   \
    FB(P, T_EDGE1, R_TRIG)                                                     \
    FB(P, T_EDGE2, R_TRIG)                                                     \
    FB(P, A_SET_TRIG, R_TRIG)                                                  \
    FB(P, T_EDGE3, R_TRIG)                                                     \
    FB(P, T_EDGE4, R_TRIG)                                                     \
    FB(P, B_SET_TRIG, R_TRIG)

// Provides the type whose members the body reaches through p.
QX_DECLARE_PROGRAM(DORVIK4)
