// Generic access to the variables of the descriptor table: iteration and
// unpacking a cell of any access kind.
#include "cell_access.h"
#include "runtime.h"

void __for_each_variable_do(int (*callback)(const dbgvardsc_t *))
{
    for_each_typed_entry(callback);
}

void *UnpackVar(const dbgvardsc_t *entry, void **real_address, uint8_t *flags)
{
    *flags = 0;
    if (entry->type_code >= QX_TYPE_NONE)
        return *real_address;
    const qx::unpacked_cell cell = qx::unpack_cell(entry);
    *flags = cell.flags;
    *real_address = cell.real;
    return cell.value;
}
