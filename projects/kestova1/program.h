// KESTOVA, version 1: OUT1 follows TIMER_IN with a 2 s on-delay.
#pragma once

#include "standard_blocks.h"

// TIMER_IN has to stay TRUE for 2 s without a break; one FALSE cycle clears OUT1 and starts the
// delay again. DELAY_TON holds the elapsed time, so it has to persist between cycles.
#define KESTOVA_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, TIMER_IN, BOOL, 0)                                                  \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, OUT1, BOOL, 0)                                                      \
    VAR(P, OUT2, BOOL, 0)                                                      \
    VAR(P, OUT3, BOOL, 0)                                                      \
    FB(P, DELAY_TON, TON)

QX_DECLARE_PROGRAM(KESTOVA)
