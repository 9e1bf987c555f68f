// WATCH: the debug-sample benchmark's program. 32 groups of ten cells of
// mixed types (320 in all), each group a small station: three BOOLs, an
// INT, a DINT, a WORD, a REAL, an LREAL, a TIME and an 8-character STRING.
#pragma once

#include "pou.h"

// Every group's label: "station " (length 8).
constexpr IEC_STRING watch_label()
{
    // Value initialization zeroes the whole string, so the body bytes past the label are defined;
    // a constant expression could not return them unset.
    IEC_STRING label{};
    const char text[] = "station ";
    // The array holds nine bytes with its terminating zero, so the length comes to 8 and the
    // terminator is not copied.
    label.len = sizeof text - 1;
    // Copied one by one because each char needs converting to uint8_t and the function has to stay
    // usable in constant expressions.
    for (unsigned i = 0; i < label.len; ++i)
        label.body[i] = static_cast<uint8_t>(text[i]);
    return label;
}

// The cells of one group, each handed to VAR as owner, name, type and initial value. n is pasted
// onto the name as written, so 07 gives RUN_07 and COUNT_07. It must stay a plain two-digit token:
// 08 and 09 paste well but are not valid integer literals, so n cannot serve as a number in an
// expression. WATCH_STEP pastes the same names, and a cell renamed here has to be renamed there
// too. The step changes RUN, COUNT, TOTAL, LEVEL and FLOW; the other five cells are not written by
// the program's body and keep their initial values there.
#define WATCH_GROUP(P, VAR, n)                                                 \
    VAR(P, RUN_##n, BOOL, 0)                                                   \
    VAR(P, FAULT_##n, BOOL, 0)                                                 \
    VAR(P, READY_##n, BOOL, 1)                                                 \
    VAR(P, COUNT_##n, INT, 0)                                                  \
    VAR(P, TOTAL_##n, DINT, 0)                                                 \
    VAR(P, STATUS_##n, WORD, 0)                                                \
    VAR(P, LEVEL_##n, REAL, 0.0f)                                              \
    VAR(P, FLOW_##n, LREAL, 0.0)                                               \
    VAR(P, ELAPSED_##n, TIME, QX_T(0, 0))                                      \
    VAR(P, LABEL_##n, STRING, watch_label())

// M(P, VAR, n) for each group number n.
// clang-format off
#define WATCH_GROUPS(M, P, VAR)                                               \
    M(P, VAR, 00)                                                             \
    M(P, VAR, 01)                                                             \
    M(P, VAR, 02)                                                             \
    M(P, VAR, 03)                                                             \
    M(P, VAR, 04)                                                             \
    M(P, VAR, 05)                                                             \
    M(P, VAR, 06)                                                             \
    M(P, VAR, 07)                                                             \
    M(P, VAR, 08)                                                             \
    M(P, VAR, 09)                                                             \
    M(P, VAR, 10)                                                             \
    M(P, VAR, 11)                                                             \
    M(P, VAR, 12)                                                             \
    M(P, VAR, 13)                                                             \
    M(P, VAR, 14)                                                             \
    M(P, VAR, 15)                                                             \
    M(P, VAR, 16)                                                             \
    M(P, VAR, 17)                                                             \
    M(P, VAR, 18)                                                             \
    M(P, VAR, 19)                                                             \
    M(P, VAR, 20)                                                             \
    M(P, VAR, 21)                                                             \
    M(P, VAR, 22)                                                             \
    M(P, VAR, 23)                                                             \
    M(P, VAR, 24)                                                             \
    M(P, VAR, 25)                                                             \
    M(P, VAR, 26)                                                             \
    M(P, VAR, 27)                                                             \
    M(P, VAR, 28)                                                             \
    M(P, VAR, 29)                                                             \
    M(P, VAR, 30)                                                             \
    M(P, VAR, 31)
// clang-format on

#define WATCH_MEMBERS(P, VAR, RETAIN, FB) WATCH_GROUPS(WATCH_GROUP, P, VAR)

// Brings in the WATCH type that WATCH_body__ takes a pointer to. It comes after the member macros
// because a macro has to be defined by the point where an expansion uses it. WATCH_MEMBERS ignores
// its RETAIN and FB arguments, so all the cells go through VAR alone.
QX_DECLARE_PROGRAM(WATCH)
