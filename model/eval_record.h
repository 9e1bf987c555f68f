// The eval record: the instance record of PYTHON_EVAL and PYTHON_POLL,
// which the runtime's Python exchange queues and hands to the host.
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
QX_DECLARE_POU(FB, PYTHON_EVAL)
