/*
 * Lets program blocks have Python text evaluated by the host. The eval and poll bodies share one
 * record and differ only in the first argument they pass on, while the gear counts its own
 * executions and drives an inner eval block.
 */
#include "python_blocks.h"
#include "standard_functions.h"

using qx::get;
using qx::set;
using qx::set_computed;

QX_DEFINE_FB_INIT(PYTHON_EVAL, )
QX_DEFINE_FB_INIT(PYTHON_GEAR, )

void PYTHON_POLL_init__(PYTHON_POLL *instance, uint8_t retain)
{
    PYTHON_EVAL_init__(instance, retain);
}

void PYTHON_EVAL_body__(PYTHON_EVAL *block)
{
    if (qx::enter_body(*block))
        __PythonEvalFB(0, block);
}

void PYTHON_POLL_body__(PYTHON_POLL *block)
{
    if (qx::enter_body(*block))
        __PythonEvalFB(1, block);
}

// CYCLE_COUNT runs 1, 2, ..., DIVIDER - 1, 0; the inner request is TRUE in
// the executions where it wraps, while REQ is TRUE.
void PYTHON_GEAR_body__(PYTHON_GEAR *gear)
{
    if (!qx::enter_body(*gear))
        return;
    set_computed(gear->ADD_OUT, [&] {
        return ADD__UINT__UINT(1, nullptr, 2, get(gear->CYCLE_COUNT),
                               uint32_t{1});
    });
    // With DIVIDER 3 the sums run 1, 2, 3 and the third matches. With DIVIDER 0 only the sum that
    // wraps from 65535 to 0 matches.
    set_computed(gear->EQ_OUT, [&] {
        return EQ__BOOL__UINT(1, nullptr, 2, get(gear->DIVIDER),
                              uint32_t{get(gear->ADD_OUT)});
    });
    set(gear->SEL_OUT,
        get(gear->EQ_OUT) ? uint16_t{0} : uint16_t{get(gear->ADD_OUT)});
    set(gear->CYCLE_COUNT, get(gear->SEL_OUT));
    set_computed(gear->AND_OUT, [&] {
        return AND__BOOL__BOOL(1, nullptr, 2, get(gear->EQ_OUT),
                               int32_t{get(gear->REQ)});
    });
    set(gear->EVALUATOR.REQ, get(gear->AND_OUT));
    set(gear->EVALUATOR.SOURCE, get(gear->SOURCE));
    // Called on non-wrapping executions too, so the inner block sees its REQ fall before the next
    // rise.
    PYTHON_EVAL_body__(&gear->EVALUATOR);
    set(gear->DONE, get(gear->EVALUATOR.DONE));
    set(gear->REPLY, get(gear->EVALUATOR.REPLY));
}
