// KESTOVA, version 4: OUT1, OUT2 and OUT3 blink, with 2 s,
// 1 s 299 999 999 ns and 700 ms timers.
#pragma once

#include "standard_blocks.h"

// Three complete sets of pulse, reset, toggle and TON, one for each blinking output. The timers
// count separately: 2 s after a common start the 700 ms timer can have expired twice, at about 700
// ms and 1.4 s, while the one just under 1.3 s has expired once. A further blinker would need a
// whole new set, not just another output.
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
    VAR(P, PULSE3, BOOL, 0)                                                    \
    VAR(P, RESET3, BOOL, 0)                                                    \
    VAR(P, TOGGLE3, BOOL, 0)                                                   \
    FB(P, BLINK_TON1, TON)                                                     \
    FB(P, BLINK_TON2, TON)                                                     \
    FB(P, BLINK_TON3, TON)

// The list must stand above this line, since only the program name is passed on.
QX_DECLARE_PROGRAM(KESTOVA)
