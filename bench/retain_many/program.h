// KEEPMANY: the retain benchmark's large program. 32 groups of ten cells,
// eight of them retained (BOOL, INT, DINT, UDINT, WORD, REAL, LREAL and
// TIME, 33 bytes): 256 retained values, 1056 bytes, among 320 cells.
#pragma once

#include "pou.h"

// Builds the cell list of a large program from nested macros, so that one description of a group
// serves for all 32. KEEPMANY_MEMBERS hands KEEPMANY_GROUP to KEEPMANY_GROUPS, which calls it once
// per suffix from 00 to 31 and passes VAR and RETAIN through; whoever expands the list decides
// what these two produce for a cell. KEEPMANY_body__ walks the same groups with a macro of its
// own, so a group added to KEEPMANY_GROUPS gets both its cells and its step. The suffix must only
// ever be pasted with ##, as in COUNT_08: used as a number, 08 is an invalid octal constant.
#define KEEPMANY_GROUP(P, VAR, RETAIN, n)                                      \
    RETAIN(P, ON_##n, BOOL, 0)                                                 \
    RETAIN(P, STEP_##n, INT, 0)                                                \
    RETAIN(P, COUNT_##n, DINT, 0)                                              \
    RETAIN(P, HOURS_##n, UDINT, 0)                                             \
    RETAIN(P, MASK_##n, WORD, 0)                                               \
    RETAIN(P, SETPOINT_##n, REAL, 20.0f)                                       \
    RETAIN(P, TOTAL_##n, LREAL, 0.0)                                           \
    RETAIN(P, RUN_TIME_##n, TIME, QX_T(0, 0))                                  \
    VAR(P, TEMP_##n, REAL, 0.0f)                                               \
    VAR(P, PULSE_##n, BOOL, 0)

// M(P, VAR, RETAIN, n) for each group number n.
// clang-format off
#define KEEPMANY_GROUPS(M, P, VAR, RETAIN)                                    \
    M(P, VAR, RETAIN, 00)                                                     \
    M(P, VAR, RETAIN, 01)                                                     \
    M(P, VAR, RETAIN, 02)                                                     \
    M(P, VAR, RETAIN, 03)                                                     \
    M(P, VAR, RETAIN, 04)                                                     \
    M(P, VAR, RETAIN, 05)                                                     \
    M(P, VAR, RETAIN, 06)                                                     \
    M(P, VAR, RETAIN, 07)                                                     \
    M(P, VAR, RETAIN, 08)                                                     \
    M(P, VAR, RETAIN, 09)                                                     \
    M(P, VAR, RETAIN, 10)                                                     \
    M(P, VAR, RETAIN, 11)                                                     \
    M(P, VAR, RETAIN, 12)                                                     \
    M(P, VAR, RETAIN, 13)                                                     \
    M(P, VAR, RETAIN, 14)                                                     \
    M(P, VAR, RETAIN, 15)                                                     \
    M(P, VAR, RETAIN, 16)                                                     \
    M(P, VAR, RETAIN, 17)                                                     \
    M(P, VAR, RETAIN, 18)                                                     \
    M(P, VAR, RETAIN, 19)                                                     \
    M(P, VAR, RETAIN, 20)                                                     \
    M(P, VAR, RETAIN, 21)                                                     \
    M(P, VAR, RETAIN, 22)                                                     \
    M(P, VAR, RETAIN, 23)                                                     \
    M(P, VAR, RETAIN, 24)                                                     \
    M(P, VAR, RETAIN, 25)                                                     \
    M(P, VAR, RETAIN, 26)                                                     \
    M(P, VAR, RETAIN, 27)                                                     \
    M(P, VAR, RETAIN, 28)                                                     \
    M(P, VAR, RETAIN, 29)                                                     \
    M(P, VAR, RETAIN, 30)                                                     \
    M(P, VAR, RETAIN, 31)
// clang-format on

#define KEEPMANY_MEMBERS(P, VAR, RETAIN, FB)                                   \
    KEEPMANY_GROUPS(KEEPMANY_GROUP, P, VAR, RETAIN)

// The macros above produce nothing until they are expanded, so the list has to be complete before
// this line. KEEPMANY_body__ reaches the cells by their pasted names, such as p->COUNT_00 and
// p->TOTAL_31, so renaming either kind in the group means changing the step macro too. In each
// cycle that body changes one DINT and one LREAL per group: 32 * (4 + 8) = 384 of the 1056
// retained bytes, while it leaves the other six retained values of a group as they are. The file
// size of 1084 bytes that file_steps_bench.cpp uses for scale belongs to the list as it stands,
// and needs another look when retained cells are added or removed.
QX_DECLARE_PROGRAM(KEEPMANY)
