// PROBE: the cycle-timing probe of the benchmarks. Each cycle records the
// monotonic clock and flips STAMPED.
#pragma once

#include "pou.h"

#define PROBE_MEMBERS(P, VAR, RETAIN, FB) VAR(P, STAMPED, BOOL, 0)

QX_DECLARE_PROGRAM(PROBE)
