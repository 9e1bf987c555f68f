// DORVIK3: one output from a four-input AND/OR expression.
#pragma once

#include "pou.h"

// IN_B counts in both terms, so it needs only IN_C or IN_D beside it. IN_A works with IN_C alone:
// IN_A and IN_D TRUE with the others FALSE give FALSE.
#define DORVIK3_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, IN_A, BOOL, 0)                                                      \
    VAR(P, IN_B, BOOL, 0)                                                      \
    VAR(P, IN_C, BOOL, 0)                                                      \
    VAR(P, IN_D, BOOL, 0)                                                      \
    VAR(P, MIX_OUT, BOOL, 0)                                                   \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, SPARE2, BOOL, 0)

QX_DECLARE_PROGRAM(DORVIK3)
