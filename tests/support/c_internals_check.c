/* Compiled as C: the header of the library's other exports serves C too. */
#include "quabrix_internals.h"

uint32_t c_internals_retain_info_size(void)
{
    return (uint32_t)sizeof(qx_retain_info);
}
