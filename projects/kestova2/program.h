// KESTOVA, version 2: OUT1 blinks: one blinker with a 2 s timer.
#pragma once

#include "standard_blocks.h"

// PULSE1, RESET1, TOGGLE1 and BLINK_TON1 are handed to run_blinker together in every cycle and
// belong to that one blinker, so nothing else should write them. The call does not depend on
// TIMER_IN, so OUT1 blinks whatever that input holds.
#define KESTOVA_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, TIMER_IN, BOOL, 0)                                                  \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, OUT1, BOOL, 0)                                                      \
    VAR(P, OUT2, BOOL, 0)                                                      \
    VAR(P, OUT3, BOOL, 0)                                                      \
    VAR(P, PULSE1, BOOL, 0)                                                    \
    VAR(P, RESET1, BOOL, 0)                                                    \
    VAR(P, TOGGLE1, BOOL, 0)                                                   \
    FB(P, BLINK_TON1, TON)

QX_DECLARE_PROGRAM(KESTOVA)
