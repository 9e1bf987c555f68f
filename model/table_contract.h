// What the runtime, built once, needs from each deliverable's generated
// configuration unit. Hidden: not part of the exported interface.
#pragma once

#include "quabrix.h"

extern const uint32_t qx_variable_count;
extern const uint32_t qx_sample_capacity;

namespace qx {

constexpr uint32_t sample_capacity(const dbgvardsc_t *table, uint32_t count)
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += qx_type_size(table[i].type_code);
    return total;
}

} // namespace qx
