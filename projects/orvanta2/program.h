// ORVANTA2: a UINT ramp preset by the length of a press on BUTTON, two
// lamps, a 250 ms blinker, and a blinker whose period sweeps from 0.0 s to
// 1.1 s in steps of 0.1 s.
#pragma once

#include "standard_blocks.h"

// Several values here carry information from one cycle to the next. HELD_1S and HELD_3S are
// written after the press flags are worked out, so at a release they still describe the hold that
// just ended. SWEEP_PERIOD is changed after the timer has used it, and LEVEL may be preset after
// its comparisons, so both take effect a cycle later. SWEEP_PERIOD starts at 0.0, which makes the
// first sweep interval zero. LEVEL is a UINT, from 0 to 65535, and the thresholds 16384 and 49152
// lie at one quarter and three quarters of its span.
#define ORVANTA2_MEMBERS(P, VAR, RETAIN, FB)                                   \
    VAR(P, BUTTON, BOOL, 0)                                                    \
    VAR(P, SPARE1, BOOL, 0)                                                    \
    VAR(P, LEVEL_LAMP, BOOL, 0)                                                \
    VAR(P, SWEEP_OUT, BOOL, 0)                                                 \
    VAR(P, HOLD_LAMP, BOOL, 0)                                                 \
    VAR(P, INIT_PULSE, BOOL, 0)                                                \
    VAR(P, FAST_PULSE, BOOL, 0)                                                \
    VAR(P, HELD_1S, BOOL, 0)                                                   \
    VAR(P, HELD_3S, BOOL, 0)                                                   \
    VAR(P, SPARE2, BOOL, 0)                                                    \
    VAR(P, CLOCK_PULSE, BOOL, 0)                                               \
    VAR(P, BLINK, BOOL, 0)                                                     \
    VAR(P, BLINK_RESET, BOOL, 0)                                               \
    VAR(P, ABOVE_LOW, BOOL, 0)                                                 \
    VAR(P, ABOVE_HIGH, BOOL, 0)                                                \
    VAR(P, SHORT_PRESS, BOOL, 0)                                               \
    VAR(P, MEDIUM_PRESS, BOOL, 0)                                              \
    VAR(P, LONG_PRESS, BOOL, 0)                                                \
    VAR(P, SWEEP_PULSE, BOOL, 0)                                               \
    VAR(P, SWEEP_BLINK, BOOL, 0)                                               \
    VAR(P, SWEEP_RESET, BOOL, 0)                                               \
    VAR(P, LEVEL, UINT, 0)                                                     \
    VAR(P, SWEEP_PERIOD, REAL, 0.0f)                                           \
    VAR(P, LEVEL_COPY, UINT, 0)                                                \
    FB(P, FAST_TIMER, TON)                                                     \
    FB(P, CLOCK_TIMER, TON)                                                    \
    FB(P, HOLD_1S_TIMER, TON)                                                  \
    FB(P, HOLD_3S_TIMER, TON)                                                  \
    FB(P, SWEEP_TIMER, TON)                                                    \
    FB(P, INIT_TRIG, R_TRIG)                                                   \
    VAR(P, ADD_ENO, BOOL, 0)                                                   \
    VAR(P, ADD_OUT, UINT, 0)                                                   \
    VAR(P, MOVE_OUT, UINT, 0)                                                  \
    VAR(P, GT_OUT, BOOL, 0)                                                    \
    VAR(P, GE_OUT, BOOL, 0)                                                    \
    FB(P, RELEASE_TRIG1, F_TRIG)                                               \
    FB(P, RELEASE_TRIG2, F_TRIG)                                               \
    FB(P, RELEASE_TRIG3, F_TRIG)                                               \
    VAR(P, MOVE1_ENO, BOOL, 0)                                                 \
    VAR(P, MOVE1_OUT, UINT, 0)                                                 \
    VAR(P, MOVE2_ENO, BOOL, 0)                                                 \
    VAR(P, MOVE2_OUT, UINT, 0)                                                 \
    VAR(P, MOVE3_ENO, BOOL, 0)                                                 \
    VAR(P, MOVE3_OUT, UINT, 0)                                                 \
    VAR(P, TO_TIME_OUT, TIME, QX_T(0, 0))                                      \
    VAR(P, ADD_REAL_ENO, BOOL, 0)                                              \
    VAR(P, ADD_REAL_OUT, REAL, 0.0f)                                           \
    VAR(P, GT_REAL_OUT, BOOL, 0)                                               \
    VAR(P, MOVE4_ENO, BOOL, 0)                                                 \
    VAR(P, MOVE4_OUT, REAL, 0.0f)

// Each *_ENO and *_OUT pair serves one enabled operation: MOVE1, MOVE2 and MOVE3 all target LEVEL
// but keep separate results. RELEASE_TRIG1 to RELEASE_TRIG3 all watch BUTTON, and each needs its
// own memory, since a second call on a shared F_TRIG in the same cycle would miss the release. The
// five timers can't be shared either, because each measures its own interval: 50 ms, 250 ms, 1 s,
// 3 s and the changing sweep period. Both hold timers start together when BUTTON rises, so a hold
// of 3 s or more has HELD_1S TRUE as well.
QX_DECLARE_PROGRAM(ORVANTA2)
