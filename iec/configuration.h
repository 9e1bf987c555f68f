// The configuration unit's generated glue: the two configuration entry
// points, the descriptor table of the program instance and the debug
// buffer sized to hold one sample of every variable.
#pragma once

#include "pou.h"
#include "quabrix_internals.h"
#include "table_contract.h"

// One descriptor entry per cell, in instance order; blocks nest up to three
// deep.
#define QX_TABLE_VAR(P, name, type, initial) {&(P.name), ::iec::type::code},
#define QX_TABLE_FB(P, name, fbtype)                                           \
    QX_FB_MEMBERS_NESTED(fbtype, P.name, QX_TABLE_VAR, QX_TABLE_VAR,           \
                         QX_TABLE_FB_2)
#define QX_TABLE_FB_2(P, name, fbtype)                                         \
    QX_FB_MEMBERS_NESTED2(fbtype, P.name, QX_TABLE_VAR, QX_TABLE_VAR,          \
                          QX_TABLE_FB_3)
#define QX_TABLE_FB_3(P, name, fbtype)                                         \
    static_assert(false, "function blocks nest too deep for the table");

#define QX_CONFIGURATION(T)                                                    \
    extern "C" QX_API T RES0__INSTANCE0;                                       \
    extern "C" QX_API constexpr dbgvardsc_t dbgvardsc[] = {QX_PROGRAM_MEMBERS( \
        T, RES0__INSTANCE0, QX_TABLE_VAR, QX_TABLE_VAR, QX_TABLE_FB)};         \
    QX_CONFIGURATION_GLUE()

// What follows a descriptor table dbgvardsc, generated or written by hand:
// its size, the debug buffer and the configuration entry points.
#define QX_CONFIGURATION_GLUE()                                                \
    constexpr uint32_t qx_table_size = sizeof dbgvardsc / sizeof dbgvardsc[0]; \
    constexpr uint32_t qx_table_capacity =                                     \
        ::qx::sample_capacity(dbgvardsc, qx_table_size);                       \
    extern "C" {                                                               \
    QX_API uint8_t debug_buffer[qx_table_capacity];                            \
    }                                                                          \
    const uint32_t qx_variable_count = qx_table_size;                          \
    const uint32_t qx_sample_capacity = qx_table_capacity;                     \
    void config_init__() { RES0_init__(); }                                    \
    void config_run__(uint32_t tick) { RES0_run__(tick); }
