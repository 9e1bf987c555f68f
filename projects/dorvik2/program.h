// DORVIK2: two outputs, each the disjunction of the two inputs.
#pragma once

#include "pou.h"

#define DORVIK2_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, IN_A, BOOL, 0)                                                      \
    VAR(P, IN_B, BOOL, 0)                                                      \
    VAR(P, OR_OUT1, BOOL, 0)                                                   \
    VAR(P, OR_OUT2, BOOL, 0)                                                   \
    VAR(P, SPARE1, BOOL, 0)

QX_DECLARE_PROGRAM(DORVIK2)
