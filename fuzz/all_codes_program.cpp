// The fuzz-only program behind all_codes_program.h. The table lists the
// twenty base types in code order three times (direct, pointer, output),
// with the no-type entry between the first two groups.
#include "all_codes_program.h"

#include "configuration.h"

#include "cells.h"

#include <cstring>

// One list of types drives the cells, their targets, the descriptor table and the pointer set-up,
// so all four keep the same order. storage_of, forced_value_of and flags_byte turn a table entry
// into addresses inside the instance or the targets, and the pattern from initial_byte is written
// through storage_of. The pointer cells must be aimed at their targets before any value is
// written, which is why RES0_init__ works in that order.
#define QX_FUZZ_BASE_TYPES(X)                                                  \
    X(REAL)                                                                    \
    X(LREAL)                                                                   \
    X(SINT)                                                                    \
    X(INT)                                                                     \
    X(DINT)                                                                    \
    X(LINT)                                                                    \
    X(USINT)                                                                   \
    X(UINT)                                                                    \
    X(UDINT)                                                                   \
    X(ULINT)                                                                   \
    X(TIME)                                                                    \
    X(BYTE)                                                                    \
    X(WORD)                                                                    \
    X(DWORD)                                                                   \
    X(LWORD)                                                                   \
    X(BOOL)                                                                    \
    X(STRING)                                                                  \
    X(DATE)                                                                    \
    X(TOD)                                                                     \
    X(DT)

struct ALL_CODES {
#define QX_DIRECT_MEMBER(T) qx::cell<iec::T> T##_VALUE;
#define QX_POINTER_MEMBER(T) qx::pointer_cell<iec::T> T##_REF;
#define QX_OUTPUT_MEMBER(T) qx::pointer_cell<iec::T> T##_OUT;
    QX_FUZZ_BASE_TYPES(QX_DIRECT_MEMBER)
    qx::cell<iec::BOOL> UNTYPED;
    QX_FUZZ_BASE_TYPES(QX_POINTER_MEMBER)
    QX_FUZZ_BASE_TYPES(QX_OUTPUT_MEMBER)
};

// What the pointer and output cells point at.
struct ALL_TARGETS {
// Each pointer and each output cell has a target of its own, so a write through one cell can't
// show up under another.
#define QX_POINTER_TARGET(T) iec::T::type T##_REF;
#define QX_OUTPUT_TARGET(T) iec::T::type T##_OUT;
    QX_FUZZ_BASE_TYPES(QX_POINTER_TARGET)
    QX_FUZZ_BASE_TYPES(QX_OUTPUT_TARGET)
};

extern "C" {
QX_API ALL_CODES RES0__INSTANCE0 = {};
}
static ALL_TARGETS targets = {};

#define QX_DIRECT_ENTRY(T) {&RES0__INSTANCE0.T##_VALUE, iec::T::code},
#define QX_POINTER_ENTRY(T)                                                    \
    {&RES0__INSTANCE0.T##_REF, iec::T::code + QX_ACCESS_POINTER},
#define QX_OUTPUT_ENTRY(T)                                                     \
    {&RES0__INSTANCE0.T##_OUT, iec::T::code + QX_ACCESS_OUTPUT},

// The order here is a contract with forced_value_of: direct entries take indexes 0 to 19, the
// no-type entry 20, pointers 21 to 40 and outputs 41 to 60.
extern "C" QX_API constexpr dbgvardsc_t dbgvardsc[] = {
    QX_FUZZ_BASE_TYPES(QX_DIRECT_ENTRY){&RES0__INSTANCE0.UNTYPED, QX_TYPE_NONE},
    QX_FUZZ_BASE_TYPES(QX_POINTER_ENTRY) QX_FUZZ_BASE_TYPES(QX_OUTPUT_ENTRY)};

QX_CONFIGURATION_GLUE()

uint8_t TASK0;

namespace fuzz {

const dbgvardsc_t *table() { return dbgvardsc; }
uint32_t table_size() { return qx_table_size; }

region instance_region()
{
    return {reinterpret_cast<uint8_t *>(&RES0__INSTANCE0),
            sizeof RES0__INSTANCE0};
}

region targets_region()
{
    return {reinterpret_cast<uint8_t *>(&targets), sizeof targets};
}

uint8_t *storage_of(const dbgvardsc_t &entry)
{
    // Tested first because the no-type code lies above the pointer codes, and its plain BOOL cell
    // would otherwise be read as a pointer.
    if (entry.type_code >= QX_TYPE_NONE)
        return nullptr;
    if (entry.type_code < QX_ACCESS_POINTER)
        return static_cast<uint8_t *>(entry.cell);
    uint8_t *target;
    // Relies on value_ptr being the first member of a pointer cell, whatever type it points at.
    std::memcpy(&target, entry.cell, sizeof target);
    return target;
}

uint8_t *forced_value_of(const dbgvardsc_t &entry)
{
#define QX_FORCED_REF(T) &RES0__INSTANCE0.T##_REF.forced_value,
#define QX_FORCED_OUT(T) &RES0__INSTANCE0.T##_OUT.forced_value,
    static void *const pointer_kinds[] = {
        QX_FUZZ_BASE_TYPES(QX_FORCED_REF) QX_FUZZ_BASE_TYPES(QX_FORCED_OUT)};
    if (entry.type_code < QX_ACCESS_POINTER || entry.type_code >= QX_TYPE_NONE)
        return nullptr;
    // The entry must be a reference into dbgvardsc itself, since a copy would give a meaningless
    // index. The REAL pointer, entry 21, takes slot 0; the DT output, entry 60, takes slot 39.
    const auto index = static_cast<size_t>(&entry - dbgvardsc);
    const size_t first_pointer_entry = 21;
    return static_cast<uint8_t *>(pointer_kinds[index - first_pointer_entry]);
}

uint8_t *flags_byte(const dbgvardsc_t &entry)
{
    // The flags follow the value in a direct cell and the pointer in the other kinds.
    auto *cell = static_cast<uint8_t *>(entry.cell);
    if (entry.type_code < QX_ACCESS_POINTER)
        return cell + qx_type_size(entry.type_code);
    return cell + sizeof(void *);
}

// Odd multipliers keep neighbouring entries' patterns apart; a STRING's
// first byte is its length, kept short so that the pattern is a valid
// value.
uint8_t initial_byte(uint32_t entry_index, uint32_t byte_index)
{
    // The remainder by 20 strips the access kind, so this matches entries 16, 37 and 57, which get
    // lengths 0, 5 and 9.
    if (byte_index == 0 && dbgvardsc[entry_index].type_code % 20 == QX_STRING)
        return static_cast<uint8_t>(entry_index % 16);
    // The sum wraps at 256: entry 7, byte 0 gives 264, stored as 8.
    return static_cast<uint8_t>(entry_index * 37 + byte_index * 11 + 5);
}

void reset_program()
{
    RES0__INSTANCE0 = {};
    targets = {};
    // Has to follow the zeroing, which also cleared every value_ptr.
    config_init__();
}

} // namespace fuzz

namespace {

void point_cells_at_targets()
{
#define QX_POINT_REF(T) RES0__INSTANCE0.T##_REF.value_ptr = &targets.T##_REF;
#define QX_POINT_OUT(T) RES0__INSTANCE0.T##_OUT.value_ptr = &targets.T##_OUT;
    QX_FUZZ_BASE_TYPES(QX_POINT_REF)
    QX_FUZZ_BASE_TYPES(QX_POINT_OUT)
}

void set_initial_values()
{
    for (uint32_t i = 0; i < qx_table_size; ++i) {
        uint8_t *storage = fuzz::storage_of(dbgvardsc[i]);
        const uint32_t size = qx_type_size(dbgvardsc[i].type_code);
        // The null storage of the no-type entry ends the loop before its first write.
        for (uint32_t b = 0; storage && b < size; ++b)
            storage[b] = fuzz::initial_byte(i, b);
    }
}

} // namespace

void RES0_init__()
{
    point_cells_at_targets();
    set_initial_values();
    TASK0 = 0;
}

// Touches no cell or target, so a cycle's program body leaves both regions as they were.
void RES0_run__(uint32_t) { TASK0 = 1; }
