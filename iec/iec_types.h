// The elementary IEC 61131-3 types: each a tag with its C representation,
// its type code and its name (used by the project description).
#pragma once

#include "quabrix.h"

#include <cstdint>

// Made of single bytes only, so there is no padding and the struct takes 127 bytes. This is the
// layout parse_string fills: the length at offset 0, the characters from offset 1.
struct IEC_STRING {
    uint8_t len;
    // There is no terminating zero; len alone tells how many of these bytes count.
    uint8_t body[126];
};

namespace iec {

// The tags hold only compile-time members and serve as template arguments. The C type alone does
// not identify a type, since USINT, BYTE and BOOL are all uint8_t, so code and name keep them
// apart.
#define QX_IEC_TYPE(NAME, CTYPE, CODE)                                         \
    struct NAME {                                                              \
        using type = CTYPE;                                                    \
        static constexpr uint32_t code = CODE;                                 \
        static constexpr const char *name = #NAME;                             \
    };

QX_IEC_TYPE(REAL, float, QX_REAL)
QX_IEC_TYPE(LREAL, double, QX_LREAL)
QX_IEC_TYPE(SINT, int8_t, QX_SINT)
QX_IEC_TYPE(INT, int16_t, QX_INT)
QX_IEC_TYPE(DINT, int32_t, QX_DINT)
QX_IEC_TYPE(LINT, int64_t, QX_LINT)
QX_IEC_TYPE(USINT, uint8_t, QX_USINT)
QX_IEC_TYPE(UINT, uint16_t, QX_UINT)
QX_IEC_TYPE(UDINT, uint32_t, QX_UDINT)
QX_IEC_TYPE(ULINT, uint64_t, QX_ULINT)
QX_IEC_TYPE(TIME, IEC_TIME, QX_TIME)
QX_IEC_TYPE(BYTE, uint8_t, QX_BYTE)
QX_IEC_TYPE(WORD, uint16_t, QX_WORD)
QX_IEC_TYPE(DWORD, uint32_t, QX_DWORD)
QX_IEC_TYPE(LWORD, uint64_t, QX_LWORD)
QX_IEC_TYPE(BOOL, uint8_t, QX_BOOL)
QX_IEC_TYPE(STRING, IEC_STRING, QX_STRING)
QX_IEC_TYPE(DATE, IEC_TIME, QX_DATE)
QX_IEC_TYPE(TOD, IEC_TIME, QX_TOD)
QX_IEC_TYPE(DT, IEC_TIME, QX_DT)

#undef QX_IEC_TYPE

} // namespace iec

// Calls f.template operator()<Tag>() for every base type, in code order.
template <class F> constexpr void qx_for_each_base_type(F &&f)
{
    // The template keyword is needed because the type of f is a template parameter; without it the
    // < would be read as a comparison. The tag is given explicitly because there is no argument to
    // deduce it from. The same f receives every call, so it can keep state between them. A type
    // added above is visited only if it also gets a line here.
    f.template operator()<iec::REAL>();
    f.template operator()<iec::LREAL>();
    f.template operator()<iec::SINT>();
    f.template operator()<iec::INT>();
    f.template operator()<iec::DINT>();
    f.template operator()<iec::LINT>();
    f.template operator()<iec::USINT>();
    f.template operator()<iec::UINT>();
    f.template operator()<iec::UDINT>();
    f.template operator()<iec::ULINT>();
    f.template operator()<iec::TIME>();
    f.template operator()<iec::BYTE>();
    f.template operator()<iec::WORD>();
    f.template operator()<iec::DWORD>();
    f.template operator()<iec::LWORD>();
    f.template operator()<iec::BOOL>();
    f.template operator()<iec::STRING>();
    f.template operator()<iec::DATE>();
    f.template operator()<iec::TOD>();
    f.template operator()<iec::DT>();
}

// TIME literal: T#3s250ms is QX_T(3, 250000000).
#define QX_T(seconds, nanoseconds) (IEC_TIME{(seconds), (nanoseconds)})
