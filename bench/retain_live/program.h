// KEEPLIVE: KEEPFEW's eight retained values (bench/retain_few), run on the
// real PLC thread. First thing in its body it records how much processor
// time the thread has used, so that the difference between two cycles is
// what one whole cycle cost it, waking and any retain save included, and
// the retain file's last CRC, which tells the cycles that saved.
#pragma once

#include "pou.h"

#define KEEPLIVE_MEMBERS(P, VAR, RETAIN, FB)                                   \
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

QX_DECLARE_PROGRAM(KEEPLIVE)
