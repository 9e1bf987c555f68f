// Indices of the mixed_cells fixture's variables, in its descriptor order.
#pragma once

#include <cstdint>

enum mixed_index : uint32_t {
    FLAG,
    LEVEL,
    COUNT,
    PERIOD,
    NAME,
    RATIO,
    UNTYPED,
    WORD_REF,
    LAMP_OUT,
    TEXT_OUT,
    TOTAL,
    MARK,
    STAMP,
    ENTRIES
};
