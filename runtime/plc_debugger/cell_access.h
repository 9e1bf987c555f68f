// Where the flags byte and the forced value of a descriptor entry's cell
// lie, for every access kind.
#pragma once

#include "cells.h"
#include "quabrix.h"

#include <cstring>

namespace qx {

struct forced_value_offsets {
    uint8_t offset[20] = {};
    template <class Tag> constexpr void operator()()
    {
        offset[Tag::code] = offsetof(pointer_cell<Tag>, forced_value);
    }
};

constexpr forced_value_offsets make_forced_value_offsets()
{
    forced_value_offsets offsets;
    qx_for_each_base_type(offsets);
    return offsets;
}

inline constexpr forced_value_offsets pointer_cell_layout =
    make_forced_value_offsets();

inline bool is_direct_kind(uint32_t code) { return code < QX_ACCESS_POINTER; }

// Only for codes below QX_TYPE_NONE.
inline uint8_t *flags_byte_of(const dbgvardsc_t *entry)
{
    auto *cell = static_cast<uint8_t *>(entry->cell);
    if (is_direct_kind(entry->type_code))
        return cell + qx_type_size(entry->type_code);
    return cell + sizeof(void *);
}

// Pointer and output kinds only.
inline uint8_t *value_ptr_of(const dbgvardsc_t *entry)
{
    void *target;
    std::memcpy(&target, entry->cell, sizeof target);
    return static_cast<uint8_t *>(target);
}

inline uint8_t *forced_value_of(const dbgvardsc_t *entry)
{
    return static_cast<uint8_t *>(entry->cell) +
           pointer_cell_layout.offset[entry->type_code % 20];
}

// A typed entry's cell as the cycle pass and UnpackVar see it: where its
// value is read (the forced value of a forced pointer or output cell),
// where the program's value lies, and its flags with VAR_OUTPUT for the
// output kind. Only for codes below QX_TYPE_NONE.
struct unpacked_cell {
    uint8_t *value;
    uint8_t *real;
    uint8_t flags;
};

inline unpacked_cell unpack_cell(const dbgvardsc_t *entry)
{
    const uint32_t code = entry->type_code;
    uint8_t flags = load_flags(*flags_byte_of(entry));
    if (is_direct_kind(code)) {
        auto *cell = static_cast<uint8_t *>(entry->cell);
        return {cell, cell, flags};
    }
    if (code >= QX_ACCESS_OUTPUT)
        flags |= VAR_OUTPUT;
    uint8_t *real = value_ptr_of(entry);
    return {(flags & VAR_FORCED) ? forced_value_of(entry) : real, real, flags};
}

// Values are 1, 2, 4, 8 or up to 127 bytes; the fixed sizes copy without a
// call.
inline void copy_value(uint8_t *to, const uint8_t *from, uint32_t length)
{
    switch (length) {
    case 1:
        *to = *from;
        return;
    case 2:
        std::memcpy(to, from, 2);
        return;
    case 4:
        std::memcpy(to, from, 4);
        return;
    case 8:
        std::memcpy(to, from, 8);
        return;
    default:
        std::memcpy(to, from, length);
    }
}

} // namespace qx
