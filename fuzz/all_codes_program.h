// A fuzz-only program: one cell of every type code, direct, pointer and
// output kind, plus a no-type entry. Its initial values are a fixed byte
// pattern, so a harness can tell a default from a restored or forced value.
#pragma once

#include "quabrix.h"

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The table exported to the runtime, and its length.
const dbgvardsc_t *table();
uint32_t table_size();

// Zeroes every cell and target (flags included), then runs the
// configuration's initialisation, as a fresh load and start would.
void reset_program();

// The bytes of an entry's own storage: the cell's value for the direct
// kind, the target of value_ptr otherwise. Null for the no-type entry.
uint8_t *storage_of(const dbgvardsc_t &entry);

// The program's whole memory, in two pieces: the instance's cells and the
// targets of its pointer and output cells. A harness compares snapshots of
// both to see every byte a pass changed.
struct region {
    uint8_t *data;
    size_t size;
};
region instance_region();
region targets_region();

// The forced value of a pointer or output cell; null for a direct cell.
uint8_t *forced_value_of(const dbgvardsc_t &entry);

// The flags byte of an entry's cell. Not for the no-type entry.
uint8_t *flags_byte(const dbgvardsc_t &entry);

// The initial value of an entry's storage, byte by byte.
uint8_t initial_byte(uint32_t entry_index, uint32_t byte_index);

} // namespace fuzz
