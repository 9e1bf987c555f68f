// The Python blocks. PYTHON_EVAL and PYTHON_POLL share one record, the eval
// record, and have SOURCE evaluated by the host (once per rising edge of REQ,
// or over and over while REQ is TRUE); PYTHON_GEAR does so in every
// DIVIDER-th execution through an inner PYTHON_EVAL. Exported from every
// library for programs that use them: their inits and bodies are declared
// in quabrix_internals.h.
#pragma once

#include "eval_record.h"
#include "quabrix_internals.h"

using PYTHON_POLL = PYTHON_EVAL;
#define PYTHON_POLL_MEMBERS PYTHON_EVAL_MEMBERS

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
QX_DECLARE_POU(FB, PYTHON_GEAR)
