// The Python blocks. PYTHON_EVAL and PYTHON_POLL share one record, the eval
// record, and have SOURCE evaluated by the host (once per rising edge of REQ,
// or over and over while REQ is TRUE); PYTHON_GEAR does so in every
// DIVIDER-th execution through an inner PYTHON_EVAL. Exported from every
// library for programs that use them.
#pragma once

#include "pou.h"

// Where an eval record's request is in the exchange with the host.
enum : int32_t {
    QX_PHASE_IDLE = 0,
    QX_PHASE_QUEUED = 1,
    QX_PHASE_WITH_HOST = 2,
    QX_PHASE_ANSWERED = 3
};

#define PYTHON_EVAL_MEMBERS(P, VAR, RETAIN, FB)                                \
    VAR(P, REQ, BOOL, 0)                                                       \
    VAR(P, SOURCE, STRING, IEC_STRING{})                                       \
    VAR(P, DONE, BOOL, 0)                                                      \
    VAR(P, REPLY, STRING, IEC_STRING{})                                        \
    VAR(P, PHASE, DINT, QX_PHASE_IDLE)                                         \
    VAR(P, XFER, STRING, IEC_STRING{})                                         \
    VAR(P, STAGED, STRING, IEC_STRING{})                                       \
    VAR(P, REQ_PREV, BOOL, 0)                                                  \
    VAR(P, PENDING, BOOL, 0)
QX_DECLARE_EXPORTED_FB(PYTHON_EVAL)

using PYTHON_POLL = PYTHON_EVAL;
#define PYTHON_POLL_MEMBERS PYTHON_EVAL_MEMBERS
extern "C" QX_API void PYTHON_POLL_init__(PYTHON_POLL *instance,
                                          uint8_t retain);
extern "C" QX_API void PYTHON_POLL_body__(PYTHON_POLL *instance);

#define PYTHON_GEAR_MEMBERS(P, VAR, RETAIN, FB)                                \
    VAR(P, DIVIDER, UINT, 0)                                                   \
    VAR(P, REQ, BOOL, 0)                                                       \
    VAR(P, SOURCE, STRING, IEC_STRING{})                                       \
    VAR(P, DONE, BOOL, 0)                                                      \
    VAR(P, REPLY, STRING, IEC_STRING{})                                        \
    FB(P, EVALUATOR, PYTHON_EVAL)                                              \
    VAR(P, CYCLE_COUNT, UINT, 0)                                               \
    VAR(P, ADD_OUT, UINT, 0)                                                   \
    VAR(P, EQ_OUT, BOOL, 0)                                                    \
    VAR(P, SEL_OUT, UINT, 0)                                                   \
    VAR(P, AND_OUT, BOOL, 0)
QX_DECLARE_EXPORTED_FB(PYTHON_GEAR)

// The routine both eval bodies run after EN: poll is 0 for PYTHON_EVAL and
// 1 for PYTHON_POLL. It lives in the runtime, beside the exchange.
extern "C" QX_API void __PythonEvalFB(int32_t poll, PYTHON_EVAL *record);
