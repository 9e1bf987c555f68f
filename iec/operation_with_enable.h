// An operation with enable: OUT gets the operation's result (or zero with
// EN FALSE) and ENO follows EN, unless OUT is forced, in which case
// nothing is computed; the target then takes OUT while ENO is TRUE.
#pragma once

#include "cells.h"

// operation(enable_out) returns the result and writes the enable output
// into *enable_out, which starts with ENO's current value.
template <class Tag, class Operation>
void run_with_enable(qx::cell<iec::BOOL> &eno, qx::cell<Tag> &out,
                     qx::cell<Tag> &target, Operation operation)
{
    if (!qx::is_forced(out)) {
        uint8_t enable_out = qx::get(eno);
        out.value = operation(&enable_out);
        qx::set(eno, enable_out);
    }
    if (qx::get(eno))
        qx::set(target, qx::get(out));
}

// A MOVE of a preset value under an enable.
template <class Value> auto preset(bool enable, Value value)
{
    return [enable, value](uint8_t *enable_out) {
        *enable_out = enable;
        return enable ? value : Value{};
    };
}
