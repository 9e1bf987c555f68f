// FENNICK1, full form: the moisture value chain of a raw reading, plus a
// first-cycle pulse.
#pragma once

#include "standard_blocks.h"

// The *_OUT variables hold the result of each step, so the order of the steps matters: one moved
// ahead of its source would use the previous cycle's value. A reading of 32768 passes through as
// 512, 512.0 and about 62.46, and even the largest reading fits easily in an INT.
#define FENNICK1_MEMBERS(P, VAR, RETAIN, FB)                                   \
    VAR(P, INIT_PULSE, BOOL, 0)                                                \
    VAR(P, MOISTURE_RAW, WORD, 0)                                              \
    VAR(P, RAW_10BIT, WORD, 0)                                                 \
    VAR(P, MOISTURE_REAL, REAL, 0.0f)                                          \
    VAR(P, MOISTURE, INT, 0)                                                   \
    FB(P, INIT_TRIG, R_TRIG)                                                   \
    VAR(P, SHR_OUT, WORD, 0)                                                   \
    VAR(P, TO_REAL_OUT, REAL, 0.0f)                                            \
    VAR(P, MUL_OUT, REAL, 0.0f)                                                \
    VAR(P, TO_INT_OUT, INT, 0)

QX_DECLARE_PROGRAM(FENNICK1)
