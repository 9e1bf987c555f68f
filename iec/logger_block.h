// LOGGER: writes its TEXT into the message log at level SEVERITY on each
// rising edge of REQ. Exported from every library for programs that use it:
// its init and body are declared in quabrix_internals.h.
#pragma once

#include "pou.h"
#include "quabrix_internals.h"

#define LOGGER_MEMBERS(P, VAR, RETAIN, FB)                                     \
    VAR(P, REQ, BOOL, 0)                                                       \
    VAR(P, TEXT, STRING, IEC_STRING{})                                         \
    VAR(P, SEVERITY, DINT, 2)                                                  \
    VAR(P, REQ_PREV, BOOL, 0)
QX_DECLARE_POU(FB, LOGGER)
