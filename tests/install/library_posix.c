#include "library_loader.h"

#include <dlfcn.h>
#include <string.h>

void *qx_open_library(const char *path)
{
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void *qx_find_symbol(void *library, const char *name)
{
    return dlsym(library, name);
}

/* dlsym gives a function as an object pointer; ISO C converts between the
 * two only by copying the bits. */
qx_function qx_find_function(void *library, const char *name)
{
    void *symbol = dlsym(library, name);
    qx_function function;
    memcpy(&function, &symbol, sizeof function);
    return function;
}
