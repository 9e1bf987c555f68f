// IDLE: the cycle-overhead benchmark's program. One BOOL cell and a body
// that does nothing, so that a cycle costs the runtime's own work alone.
#pragma once

#include "pou.h"

#define IDLE_MEMBERS(P, VAR, RETAIN, FB) VAR(P, UNUSED, BOOL, 0)

QX_DECLARE_PROGRAM(IDLE)
