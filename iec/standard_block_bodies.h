// The body of each standard function block, local to the unit that
// includes this (their inits come with the records); a deliverable keeps
// the ones its program runs. Every write is a guarded write.
#pragma once

#include "standard_blocks.h"
#include "standard_functions.h"

#define QX_STANDARD_BLOCK [[maybe_unused]] static

// Timed by the cycle time stamp. MODE: 0 idle, 1 timing, 2 elapsed. The due
// time is formed afresh in every execution, so a new PT applies at once.
QX_STANDARD_BLOCK void TON_body__(TON *t)
{
    using qx::get;
    using qx::set;
    if (!qx::enter_body(*t))
        return;
    set(t->NOW, __CURRENT_TIME);
    if (get(t->MODE) == 0 && !get(t->IN_PREV) && get(t->IN)) {
        set(t->MODE, 1);
        set(t->Q, 0);
        set(t->T_START, get(t->NOW));
    } else if (!get(t->IN)) {
        set(t->ET, QX_T(0, 0));
        set(t->Q, 0);
        set(t->MODE, 0);
    } else if (get(t->MODE) == 1) {
        const IEC_TIME due = qx::time_sum(get(t->T_START), get(t->PT));
        if (LE_TIME(1, nullptr, 2, due, get(t->NOW))) {
            set(t->MODE, 2);
            set(t->Q, 1);
            set(t->ET, get(t->PT));
        } else {
            set(t->ET, qx::time_difference(get(t->NOW), get(t->T_START)));
        }
    }
    set(t->IN_PREV, get(t->IN));
}

QX_STANDARD_BLOCK void R_TRIG_body__(R_TRIG *r)
{
    using qx::get;
    using qx::set;
    if (!qx::enter_body(*r))
        return;
    set(r->Q, get(r->CLK) && !get(r->M));
    set(r->M, get(r->CLK));
}

// M holds the inverted input; its initial FALSE stands for a CLK that was
// TRUE before the first execution.
QX_STANDARD_BLOCK void F_TRIG_body__(F_TRIG *f)
{
    using qx::get;
    using qx::set;
    if (!qx::enter_body(*f))
        return;
    set(f->Q, !get(f->CLK) && !get(f->M));
    set(f->M, !get(f->CLK));
}

QX_STANDARD_BLOCK void CTU_body__(CTU *c)
{
    using qx::get;
    using qx::set;
    if (!qx::enter_body(*c))
        return;
    set(c->CU_EDGE.CLK, get(c->CU));
    R_TRIG_body__(&c->CU_EDGE);
    if (get(c->R))
        set(c->CV, 0);
    else if (get(c->CU_EDGE.Q) && get(c->CV) < get(c->PV))
        set(c->CV, static_cast<int16_t>(get(c->CV) + 1));
    set(c->Q, get(c->CV) >= get(c->PV));
}
