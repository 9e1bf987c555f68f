// Members whose descriptor entry is not a plain cell of their type: a
// pointer cell (the value lives elsewhere), a pointer cell of an output,
// and a cell whose entry has no type. Each is a tag like the elementary
// ones, with the entry's type code and the type name the project
// description shows, so the member list names it in the type slot:
//     VAR(P, WORD_REF, QX_POINTER(WORD), &word_target)
//     VAR(P, LAMP_OUT, QX_OUTPUT(BOOL), &lamp_target)
//     VAR(P, UNTYPED, QX_NO_TYPE(BOOL), 0)
// A pointer member's initial value is the address it points at; the value
// there belongs to whoever owns it.
#pragma once

#include "cells.h"

namespace iec {

// A pointer cell of the given access kind (QX_ACCESS_POINTER or
// QX_ACCESS_OUTPUT).
template <class Base, uint32_t Access> struct through_pointer {
    using type = typename Base::type;
    static constexpr uint32_t code = Base::code + Access;
    static constexpr const char *name = Base::name;
};
template <class Base> using pointer = through_pointer<Base, QX_ACCESS_POINTER>;
template <class Base> using output = through_pointer<Base, QX_ACCESS_OUTPUT>;

template <class Base> struct no_type {
    using type = typename Base::type;
    static constexpr uint32_t code = QX_TYPE_NONE;
    static constexpr const char *name = "NONE";
};

} // namespace iec

// For the type slot of a member, which the expansions write after ::iec::.
#define QX_POINTER(TYPE) pointer<::iec::TYPE>
#define QX_OUTPUT(TYPE) output<::iec::TYPE>
#define QX_NO_TYPE(TYPE) no_type<::iec::TYPE>

namespace qx {

// The record's cell of a member of the given tag.
template <class Tag> struct cell_kind {
    using type = cell<Tag>;
};
template <class Base, uint32_t Access>
struct cell_kind<iec::through_pointer<Base, Access>> {
    using type = pointer_cell<Base>;
};
template <class Base> struct cell_kind<iec::no_type<Base>> {
    using type = cell<Base>;
};
template <class Tag> using cell_of = typename cell_kind<Tag>::type;

// Initialisation points the cell at its target and, like init_cell of a
// plain cell, never clears a flag bit.
template <class Tag>
inline void init_cell(pointer_cell<Tag> &c, typename Tag::type *target,
                      bool retained)
{
    c.value_ptr = target;
    if (retained)
        or_flags(c.flags, VAR_RETAINED);
}

} // namespace qx
