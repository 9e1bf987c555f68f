/* Compiled as C: the host's header alone serves a host written in C. */
#include "quabrix.h"

#include <stddef.h>

uint32_t c_host_sample_size(const dbgvardsc_t *entries, size_t count)
{
    uint32_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += qx_type_size(entries[i].type_code);
    return total;
}

int c_host_flags_are_distinct(void)
{
    return (VAR_WATCHED | VAR_FORCED | VAR_RETAINED | VAR_OUTPUT) == 0x0F &&
           QX_STRING + QX_ACCESS_OUTPUT == 56 && QX_TYPE_NONE == 60;
}

const char *c_host_type_name(uint32_t type_code)
{
    return qx_type_name(type_code);
}

int c_host_type_family(uint32_t type_code)
{
    return qx_type_family_of(type_code);
}
