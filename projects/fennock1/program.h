// FENNICK1, reduced form: only the first step of the moisture chain (the
// reading shifted right by 6), plus a flag set TRUE in every cycle.
#pragma once

#include "pou.h"

#define FENNICK1_MEMBERS(P, VAR, RETAIN, FB)                                   \
    VAR(P, RUN_FLAG, BOOL, 0)                                                  \
    VAR(P, MOISTURE_RAW, WORD, 0)                                              \
    VAR(P, RAW_10BIT, WORD, 0)                                                 \
    VAR(P, SHR_OUT, WORD, 0)

QX_DECLARE_PROGRAM(FENNICK1)
