// The PLC side of the exchange, run by PYTHON_EVAL and PYTHON_POLL: accept a
// request, then, in a cycle that holds the exchange lock, collect the reply
// and queue the next request.
#include "python_exchange.h"

using qx::get;
using qx::set;

namespace {

void accept_request(bool poll, PYTHON_EVAL *record)
{
    const bool req = get(record->REQ);
    if (!req)
        set(record->DONE, uint8_t{0});
    if (req && (poll || !get(record->REQ_PREV)) && !get(record->PENDING)) {
        set(record->PENDING, uint8_t{1});
        set(record->STAGED, get(record->SOURCE));
    }
    set(record->REQ_PREV, get(record->REQ));
}

// False when the execution ends here.
bool collect_reply(bool poll, PYTHON_EVAL *record)
{
    if (get(record->PHASE) != QX_PHASE_ANSWERED) {
        if (poll)
            set(record->DONE, uint8_t{0});
        return true;
    }
    set(record->REPLY, get(record->XFER));
    set(record->DONE, uint8_t{1});
    set(record->PHASE, QX_PHASE_IDLE);
    if (poll)
        return true;
    set(record->PENDING, uint8_t{0});
    return qx::is_forced(record->PENDING);
}

// Only into an empty slot: a record there is still queued or with the host,
// and overwriting it would leave it unserved for ever.
void queue_request(bool poll, PYTHON_EVAL *record)
{
    PYTHON_EVAL *&slot = EvalFBs[Current_PLC_EvalFB];
    if (!get(record->PENDING) || get(record->PHASE) != QX_PHASE_IDLE || slot)
        return;
    slot = record;
    set(record->XFER, get(record->STAGED));
    if (poll)
        set(record->PENDING, uint8_t{0});
    else
        set(record->DONE, uint8_t{0});
    set(record->PHASE, QX_PHASE_QUEUED);
    set_python_state(python_state() | PY_WAKE_HOST);
    Current_PLC_EvalFB = 0;
}

} // namespace

void __PythonEvalFB(int32_t poll, PYTHON_EVAL *record)
{
    const bool polling = poll != 0;
    accept_request(polling, record);
    if (!(python_state() & PY_LOCK_HELD))
        return;
    if (collect_reply(polling, record))
        queue_request(polling, record);
}
