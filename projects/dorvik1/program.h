// DORVIK1: two outputs, each the conjunction of the two inputs.
#pragma once

#include "pou.h"

#define DORVIK1_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, IN_A, BOOL, 0)                                                      \
    VAR(P, IN_B, BOOL, 0)                                                      \
    VAR(P, AND_OUT1, BOOL, 0)                                                  \
    VAR(P, AND_OUT2, BOOL, 0)                                                  \
    VAR(P, SPARE1, BOOL, 0)

QX_DECLARE_PROGRAM(DORVIK1)
