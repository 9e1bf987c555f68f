// CHECK0: shifts WORD2 right by 6 into WORD5; the other eighteen variables
// are neither read nor written.
#pragma once

#include "pou.h"

// A WORD has 16 bits, so the shift by 6 leaves 10 of them and WORD5 stays between 0 and 1023. The
// low 6 bits are lost: 63 gives 0, 64 gives 1 and 65535 gives 1023. SHR_OUT holds the shifted
// value before it is copied to WORD5, so the shift has to come before the copy.
#define CHECK0_MEMBERS(P, VAR, RETAIN, FB)                                     \
    VAR(P, FLAG0, BOOL, 0)                                                     \
    VAR(P, FLAG1, BOOL, 0)                                                     \
    VAR(P, FLAG2, BOOL, 0)                                                     \
    VAR(P, FLAG3, BOOL, 0)                                                     \
    VAR(P, FLAG4, BOOL, 0)                                                     \
    VAR(P, FLAG5, BOOL, 0)                                                     \
    VAR(P, FLAG6, BOOL, 0)                                                     \
    VAR(P, FLAG7, BOOL, 0)                                                     \
    VAR(P, WORD0, WORD, 0)                                                     \
    VAR(P, WORD1, WORD, 0)                                                     \
    VAR(P, WORD2, WORD, 0)                                                     \
    VAR(P, WORD3, WORD, 0)                                                     \
    VAR(P, WORD4, WORD, 0)                                                     \
    VAR(P, WORD5, WORD, 0)                                                     \
    VAR(P, WORD6, WORD, 0)                                                     \
    VAR(P, WORD7, WORD, 0)                                                     \
    VAR(P, INT0, INT, 0)                                                       \
    VAR(P, INT1, INT, 0)                                                       \
    VAR(P, WIDE0, LREAL, 0.0)                                                  \
    VAR(P, WIDE1, LREAL, 0.0)                                                  \
    VAR(P, SHR_OUT, WORD, 0)

// The list has no FB entries, so there is no timer or edge memory here and the result depends only
// on WORD2 in the current cycle. Adding a timer or trigger would also need standard_blocks.h.
QX_DECLARE_PROGRAM(CHECK0)
