// The records of the standard function blocks: the on-delay timer TON, the
// edge detectors R_TRIG and F_TRIG, and the count-up counter CTU, with
// their inits. Their bodies are in standard_block_bodies.h.
#pragma once

#include "pou.h"

#define TON_MEMBERS(P, VAR, RETAIN, FB)                                        \
    VAR(P, IN, BOOL, 0)                                                        \
    VAR(P, PT, TIME, QX_T(0, 0))                                               \
    VAR(P, Q, BOOL, 0)                                                         \
    VAR(P, ET, TIME, QX_T(0, 0))                                               \
    VAR(P, MODE, SINT, 0)                                                      \
    VAR(P, IN_PREV, BOOL, 0)                                                   \
    VAR(P, NOW, TIME, QX_T(0, 0))                                              \
    VAR(P, T_START, TIME, QX_T(0, 0))
QX_DECLARE_LOCAL_FB(TON)

// The edge memory is always retained, so an edge seen before a restart is
// not reported again after it.
#define R_TRIG_MEMBERS(P, VAR, RETAIN, FB)                                     \
    VAR(P, CLK, BOOL, 0)                                                       \
    VAR(P, Q, BOOL, 0)                                                         \
    RETAIN(P, M, BOOL, 0)
QX_DECLARE_LOCAL_FB(R_TRIG)

#define F_TRIG_MEMBERS(P, VAR, RETAIN, FB)                                     \
    VAR(P, CLK, BOOL, 0)                                                       \
    VAR(P, Q, BOOL, 0)                                                         \
    RETAIN(P, M, BOOL, 0)
QX_DECLARE_LOCAL_FB(F_TRIG)

#define CTU_MEMBERS(P, VAR, RETAIN, FB)                                        \
    VAR(P, CU, BOOL, 0)                                                        \
    VAR(P, R, BOOL, 0)                                                         \
    VAR(P, PV, INT, 0)                                                         \
    VAR(P, Q, BOOL, 0)                                                         \
    VAR(P, CV, INT, 0)                                                         \
    FB(P, CU_EDGE, R_TRIG)
QX_DECLARE_LOCAL_FB(CTU)
