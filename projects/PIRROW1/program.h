// PIRROW1: copies WORD_IN to WORD_OUT through a temporary.
#pragma once

#include "pou.h"

#define PIRROW1_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, WORD_IN, WORD, 0)                                                   \
    VAR(P, WORD_OUT, WORD, 0)                                                  \
    VAR(P, MOVE_OUT, WORD, 0)

QX_DECLARE_PROGRAM(PIRROW1)
