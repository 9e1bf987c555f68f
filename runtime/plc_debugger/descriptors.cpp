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
    const uint32_t code = entry->type_code;
    if (code >= QX_TYPE_NONE)
        return *real_address;
    *flags = qx::load_flags(*qx::flags_byte_of(entry));
    if (qx::is_direct_kind(code)) {
        *real_address = entry->cell;
        return entry->cell;
    }
    if (code >= QX_ACCESS_OUTPUT)
        *flags |= VAR_OUTPUT;
    *real_address = qx::value_ptr_of(entry);
    if (*flags & VAR_FORCED)
        return qx::forced_value_of(entry);
    return *real_address;
}
