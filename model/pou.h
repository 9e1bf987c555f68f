// Declaring a program organisation unit once.
//
// A POU is declared by one member-list macro, NAME_MEMBERS(P, VAR, RETAIN,
// FB), that names each member in declaration order:
//     VAR(P, name, TYPE, initial)      a variable
//     RETAIN(P, name, TYPE, initial)   a variable declared retained
//     FB(P, name, FBTYPE)              an embedded function block instance
// TYPE is an elementary type or one of the access kinds of access_kinds.h.
// The instance record, the init, the descriptor table and the project
// description are all expanded from that list. Function blocks get EN and
// ENO as their first two cells without listing them.
#pragma once

#include "access_kinds.h"

// Only the unit the build generates for a deliverable (program_unit.h)
// gives this a body: there QX_DECLARE_PROGRAM(T) also defines what follows
// from the declaration. Everywhere else a declaration defines nothing.
#ifndef QX_PROGRAM_UNIT
#define QX_PROGRAM_UNIT(T, SETUP)
#endif

// ---- Expansions of one member -------------------------------------------

#define QX_FIELD(P, name, type, initial) ::qx::cell_of<::iec::type> name;
#define QX_FIELD_FB(P, name, fbtype) fbtype name;

#define QX_INIT_VAR(P, name, type, initial)                                    \
    ::qx::init_cell(P->name, initial, retain);
#define QX_INIT_RETAIN(P, name, type, initial)                                 \
    ::qx::init_cell(P->name, initial, true);
#define QX_INIT_FB(P, name, fbtype) fbtype##_init__(&P->name, retain);

#define QX_VISIT_VAR(P, name, type, initial)                                   \
    visitor.template variable<::iec::type>(#name, false);
#define QX_VISIT_RETAIN(P, name, type, initial)                                \
    visitor.template variable<::iec::type>(#name, true);
#define QX_VISIT_FB(P, name, fbtype)                                           \
    visitor.enter(#name);                                                      \
    qx_visit(visitor, P.name);                                                 \
    visitor.leave();

// ---- Member lists ----------------------------------------------------------

#define QX_FB_HEAD(P, VAR) VAR(P, EN, BOOL, 1) VAR(P, ENO, BOOL, 1)
#define QX_PROGRAM_MEMBERS(T, P, VAR, RETAIN, FB)                              \
    T##_MEMBERS(P, VAR, RETAIN, FB)
#define QX_FB_MEMBERS(T, P, VAR, RETAIN, FB)                                   \
    QX_FB_HEAD(P, VAR) T##_MEMBERS(P, VAR, RETAIN, FB)
// Copies for expansions that nest one block inside another (a macro cannot
// expand inside its own expansion).
#define QX_FB_MEMBERS_NESTED(T, P, VAR, RETAIN, FB)                            \
    QX_FB_HEAD(P, VAR) T##_MEMBERS(P, VAR, RETAIN, FB)
#define QX_FB_MEMBERS_NESTED2(T, P, VAR, RETAIN, FB)                           \
    QX_FB_HEAD(P, VAR) T##_MEMBERS(P, VAR, RETAIN, FB)

// ---- Declarations
// ------------------------------------------------------------

#define QX_DECLARE_POU(KIND, T)                                                \
    struct T {                                                                 \
        QX_##KIND##_MEMBERS(T, _, QX_FIELD, QX_FIELD, QX_FIELD_FB)             \
    };                                                                         \
    template <class V> void qx_visit(V &visitor, [[maybe_unused]] T &instance) \
    {                                                                          \
        QX_##KIND##_MEMBERS(T, instance, QX_VISIT_VAR, QX_VISIT_RETAIN,        \
                            QX_VISIT_FB)                                       \
    }

// A program: its init and body are exported. qx_program and
// qx_program_name make the type known to code that only includes the
// declaration.
#define QX_DECLARE_PROGRAM(T) QX_DECLARE_PROGRAM_PARTS(T, QX_NO_SETUP)

// A program that also keeps state outside its record (the values behind
// its pointer cells, a block it keeps out of the table) defines
// T_setup__, which its init calls last.
#define QX_DECLARE_PROGRAM_WITH_SETUP(T)                                       \
    struct T;                                                                  \
    void T##_setup__(T *instance);                                             \
    QX_DECLARE_PROGRAM_PARTS(T, QX_CALL_SETUP)

#define QX_DECLARE_PROGRAM_PARTS(T, SETUP)                                     \
    QX_DECLARE_POU(PROGRAM, T)                                                 \
    extern "C" QX_API void T##_init__(T *instance, uint8_t retain);            \
    extern "C" QX_API void T##_body__(T *instance);                            \
    using qx_program = T;                                                      \
    constexpr const char qx_program_name[] = #T;                               \
    QX_PROGRAM_UNIT(T, SETUP)

#define QX_NO_SETUP(T, instance)
#define QX_CALL_SETUP(T, instance) T##_setup__(instance);

// A function block local to the configuration unit; its init, defined
// here, and its body, defined beside the program, are static.
#define QX_DECLARE_LOCAL_FB(T)                                                 \
    QX_DECLARE_POU(FB, T)                                                      \
    QX_DEFINE_FB_INIT(T, [[maybe_unused]] static inline)

// The statements of an init: every cell in declaration order.
#define QX_INIT_MEMBERS(KIND, T, instance)                                     \
    (void)retain;                                                              \
    QX_##KIND##_MEMBERS(T, instance, QX_INIT_VAR, QX_INIT_RETAIN, QX_INIT_FB)

#define QX_DEFINE_PROGRAM_INIT(T, SETUP)                                       \
    void T##_init__(T *instance, uint8_t retain)                               \
    {                                                                          \
        QX_INIT_MEMBERS(PROGRAM, T, instance)                                  \
        SETUP(T, instance)                                                     \
    }

#define QX_DEFINE_FB_INIT(T, LINKAGE)                                          \
    LINKAGE void T##_init__(T *instance, uint8_t retain)                       \
    {                                                                          \
        QX_INIT_MEMBERS(FB, T, instance)                                       \
    }

namespace qx {

// Common start of every function block body: with EN FALSE, ENO becomes
// FALSE and the body does nothing else.
template <class FB> inline bool enter_body(FB &block)
{
    bool enabled = get(block.EN);
    set(block.ENO, static_cast<uint8_t>(enabled));
    return enabled;
}

} // namespace qx
