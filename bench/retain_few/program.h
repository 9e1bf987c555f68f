// KEEPFEW: the retain benchmark's small program, retaining what the
// product's programs retain at most: a few edge memories and counters
// (eight values, 22 bytes), beside four cells that are not retained.
#pragma once

#include "pou.h"

#define KEEPFEW_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, START, BOOL, 0)                                                     \
    RETAIN(P, START_M, BOOL, 0)                                                \
    VAR(P, STOP, BOOL, 0)                                                      \
    RETAIN(P, STOP_M, BOOL, 0)                                                 \
    RETAIN(P, RUNNING, BOOL, 0)                                                \
    RETAIN(P, ALARM, BOOL, 0)                                                  \
    RETAIN(P, STARTS, INT, 0)                                                  \
    RETAIN(P, CYCLES, DINT, 0)                                                 \
    RETAIN(P, SETPOINT, REAL, 21.5f)                                           \
    RETAIN(P, RUN_TIME, TIME, QX_T(0, 0))                                      \
    VAR(P, LEVEL, REAL, 0.0f)                                                  \
    VAR(P, PUMP, BOOL, 0)

QX_DECLARE_PROGRAM(KEEPFEW)
