// KESTOVA, version 3: OUT1 and OUT2 blink, with 2 s and 1 s 299 999 999 ns
// timers.
#pragma once

#include "standard_blocks.h"

// Each blinker needs a full set of its own: a pulse, a reset, a toggle and a TON. A TON measures
// one interval at a time, so two blinkers with different times can't share one. With 2 s and just
// under 1.3 s the two run out of step, and separate sets let each keep its own phase.
#define KESTOVA_MEMBERS(P, VAR, RETAIN, FB)                                    \
    VAR(P, TIMER_IN, BOOL, 0)                                                  \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, OUT1, BOOL, 0)                                                      \
    VAR(P, OUT2, BOOL, 0)                                                      \
    VAR(P, OUT3, BOOL, 0)                                                      \
    VAR(P, PULSE1, BOOL, 0)                                                    \
    VAR(P, RESET1, BOOL, 0)                                                    \
    VAR(P, TOGGLE1, BOOL, 0)                                                   \
    VAR(P, PULSE2, BOOL, 0)                                                    \
    VAR(P, RESET2, BOOL, 0)                                                    \
    VAR(P, TOGGLE2, BOOL, 0)                                                   \
    FB(P, BLINK_TON1, TON)                                                     \
    FB(P, BLINK_TON2, TON)

// The type declared here holds both sets side by side.
QX_DECLARE_PROGRAM(KESTOVA)
