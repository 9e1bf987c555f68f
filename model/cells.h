// Variable cells: a value followed by its flags byte, and the guarded write
// that program code uses for every assignment.
#pragma once

#include "iec_types.h"

#include <cstddef>

namespace qx {

template <class Tag> struct cell {
    typename Tag::type value;
    uint8_t flags;
};

// For variables whose value lives elsewhere; none of the programs declare
// one, but the debugger and the retain code handle them.
template <class Tag> struct pointer_cell {
    typename Tag::type *value_ptr;
    uint8_t flags;
    typename Tag::type forced_value;
};

// The debugger changes flags from host threads while the PLC thread reads
// them, one byte at a time.
inline uint8_t load_flags(const uint8_t &flags)
{
    return __atomic_load_n(&flags, __ATOMIC_RELAXED);
}

inline void or_flags(uint8_t &flags, uint8_t bits)
{
    __atomic_fetch_or(&flags, bits, __ATOMIC_RELAXED);
}

inline void and_flags(uint8_t &flags, uint8_t bits)
{
    __atomic_fetch_and(&flags, bits, __ATOMIC_RELAXED);
}

template <class Tag> inline bool is_forced(const cell<Tag> &c)
{
    return load_flags(c.flags) & VAR_FORCED;
}

// The one rule for program writes: a forced cell keeps its value.
template <class Tag>
inline void set(cell<Tag> &c, const typename Tag::type &value)
{
    if (!is_forced(c))
        c.value = value;
}

// An assignment whose value comes from a standard function: with the
// target forced, the function is not called at all.
template <class Tag, class Compute>
inline void set_computed(cell<Tag> &c, Compute compute)
{
    if (!is_forced(c))
        c.value = compute();
}

template <class Tag> inline const typename Tag::type &get(const cell<Tag> &c)
{
    return c.value;
}

// Initialisation writes the value whatever VAR_FORCED says and never
// clears a flag bit.
template <class Tag>
inline void init_cell(cell<Tag> &c, const typename Tag::type &value,
                      bool retained)
{
    c.value = value;
    if (retained)
        or_flags(c.flags, VAR_RETAINED);
}

template <class Tag> constexpr bool flags_follow_value()
{
    return offsetof(cell<Tag>, flags) == qx_type_size(Tag::code);
}

constexpr bool all_cells_laid_out()
{
    bool ok = true;
    qx_for_each_base_type(
        [&]<class Tag>() { ok = ok && flags_follow_value<Tag>(); });
    return ok;
}
static_assert(all_cells_laid_out(), "a flags byte must follow its value");

} // namespace qx
