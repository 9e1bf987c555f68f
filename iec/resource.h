// The resource RES0 with its one cyclic task TASK0, running the one
// program instance once per cycle.
#pragma once

#include "pou.h"
#include "quabrix_internals.h"

// Defines the program instance and the two steps that drive it. RES0_init__ clears TASK0 and
// initialises the instance with a retain argument of 0; RES0_run__ ignores its argument, sets
// TASK0 and runs the body once. Neither step lowers TASK0 after a run, so it stays 1 between
// cycles. T is pasted into function names, so it must be a plain identifier.
#define QX_RESOURCE(T)                                                         \
    extern "C" {                                                               \
    QX_API T RES0__INSTANCE0;                                                  \
    }                                                                          \
    uint8_t TASK0;                                                             \
    void RES0_init__()                                                         \
    {                                                                          \
        TASK0 = 0;                                                             \
        T##_init__(&RES0__INSTANCE0, 0);                                       \
    }                                                                          \
    void RES0_run__(uint32_t)                                                  \
    {                                                                          \
        TASK0 = 1;                                                             \
        T##_body__(&RES0__INSTANCE0);                                          \
    }
