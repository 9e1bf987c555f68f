// Generic access to the variables of the descriptor table: iteration and
// unpacking a cell of any access kind.
#include "cells.h"
#include "runtime.h"

#include <cstring>

namespace {

// Offset of forced_value in a pointer cell, per base type.
struct forced_value_offsets {
    uint8_t offset[20] = {};
    template <class Tag> constexpr void operator()()
    {
        offset[Tag::code] = offsetof(qx::pointer_cell<Tag>, forced_value);
    }
};

constexpr forced_value_offsets make_offsets()
{
    forced_value_offsets offsets;
    qx_for_each_base_type(offsets);
    return offsets;
}

constexpr forced_value_offsets pointer_cell_layout = make_offsets();

} // namespace

void __for_each_variable_do(int (*callback)(const dbgvardsc_t *))
{
    for (uint32_t i = 0; i < qx_variable_count; ++i) {
        if (dbgvardsc[i].type_code != QX_TYPE_NONE)
            callback(&dbgvardsc[i]);
    }
}

void *UnpackVar(const dbgvardsc_t *entry, void **real_address, uint8_t *flags)
{
    *flags = 0;
    const uint32_t code = entry->type_code;
    if (code >= QX_TYPE_NONE)
        return *real_address;
    auto *cell = static_cast<uint8_t *>(entry->cell);
    if (code < QX_ACCESS_POINTER) {
        *flags = qx::load_flags(cell[qx_type_size(code)]);
        *real_address = cell;
        return cell;
    }
    void *target;
    std::memcpy(&target, cell, sizeof target);
    *flags = qx::load_flags(cell[sizeof target]);
    if (code >= QX_ACCESS_OUTPUT)
        *flags |= VAR_OUTPUT;
    *real_address = target;
    if (*flags & VAR_FORCED)
        return cell + pointer_cell_layout.offset[code % 20];
    return target;
}
