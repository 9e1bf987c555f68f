// LOGGER: writes its TEXT into the message log at level SEVERITY on each
// rising edge of REQ. Exported from every library for programs that use it.
#pragma once

#include "pou.h"

#define LOGGER_MEMBERS(P, VAR, RETAIN, FB)                                     \
    VAR(P, REQ, BOOL, 0)                                                       \
    VAR(P, TEXT, STRING, IEC_STRING{})                                         \
    VAR(P, SEVERITY, DINT, 2)                                                  \
    VAR(P, REQ_PREV, BOOL, 0)
QX_DECLARE_EXPORTED_FB(LOGGER)
