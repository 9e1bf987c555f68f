// The Python bridge's state and its hooks in the start, the cycle and the
// stop. The PLC thread never waits here: it only tries the lock.
#include "python_exchange.h"

PYTHON_EVAL *EvalFBs[kEvalSlots] = {nullptr};
int32_t Current_PLC_EvalFB = 0;
int32_t Current_Python_EvalFB = 0;
uint32_t PythonState = 0;

int __init_py_ext(int, char **)
{
    Current_PLC_EvalFB = 0;
    Current_Python_EvalFB = 0;
    set_python_state(0);
    for (PYTHON_EVAL *&slot : EvalFBs)
        slot = nullptr;
    return 0;
}

// Runs after the PLC thread has ended: a host waiting for requests wakes,
// sees the shutdown and ends its loop.
void __cleanup_py_ext()
{
    set_python_state(PY_SHUTDOWN);
    UnBlockPythonCommands();
}

void __retrieve_py_ext()
{
    set_python_state(TryLockPython() ? uint32_t{PY_LOCK_HELD} : 0);
}

// The wake-up goes out before the lock is given back, so the woken host
// finds the lock free as soon as the cycle ends.
void __publish_py_ext()
{
    const uint32_t state = python_state();
    if (!(state & PY_LOCK_HELD))
        return;
    if (state & PY_WAKE_HOST)
        UnBlockPythonCommands();
    UnLockPython();
}
