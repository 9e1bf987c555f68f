// The state the Python bridge's two sides share: the request table, its
// indices and the cycle's exchange bits. EvalFBs, both indices and the PHASE
// and XFER cells of every eval record are used only while python_sem is
// held.
#pragma once

#include "eval_record.h"
#include "runtime.h"

enum : uint32_t {
    // The PLC thread holds python_sem during this cycle.
    PY_LOCK_HELD = 0x01,
    // A request was queued during this cycle.
    PY_WAKE_HOST = 0x02,
    // The runtime is being cleaned up; the host's loop must end.
    PY_SHUTDOWN = 0x04
};

constexpr int32_t kEvalSlots = 1;

extern PYTHON_EVAL *EvalFBs[kEvalSlots];
extern int32_t Current_PLC_EvalFB;
extern int32_t Current_Python_EvalFB;
// Written by the PLC thread and by the cleanup; the host reads it too.
extern uint32_t PythonState;

inline uint32_t python_state() { return load_shared(PythonState); }

inline void set_python_state(uint32_t state)
{
    store_shared(PythonState, state);
}
