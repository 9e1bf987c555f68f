// The elementary IEC 61131-3 types: each a tag with its C representation,
// its type code and its name (used by the project description), all taken
// from the base type table in quabrix.h.
#pragma once

#include "quabrix.h"

#include <cstdint>

namespace iec {

#define QX_IEC_TYPE(NAME, CODE, C_TYPE, FAMILY)                                \
    struct NAME {                                                              \
        using type = C_TYPE;                                                   \
        static constexpr uint32_t code = CODE;                                 \
        static constexpr const char *name = #NAME;                             \
    };
QX_BASE_TYPES(QX_IEC_TYPE)
#undef QX_IEC_TYPE

} // namespace iec

// Calls f.template operator()<Tag>() for every base type, in code order.
template <class F> constexpr void qx_for_each_base_type(F &&f)
{
#define QX_VISIT_BASE_TYPE(NAME, CODE, C_TYPE, FAMILY)                         \
    f.template operator()<iec::NAME>();
    QX_BASE_TYPES(QX_VISIT_BASE_TYPE)
#undef QX_VISIT_BASE_TYPE
}

// TIME literal: T#3s250ms is QX_T(3, 250000000).
#define QX_T(seconds, nanoseconds) (IEC_TIME{(seconds), (nanoseconds)})
