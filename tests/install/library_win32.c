#include "library_loader.h"

#include <windows.h>

void *qx_open_library(const char *path) { return (void *)LoadLibraryA(path); }

void *qx_find_symbol(void *library, const char *name)
{
    return (void *)GetProcAddress((HMODULE)library, name);
}

qx_function qx_find_function(void *library, const char *name)
{
    return (qx_function)GetProcAddress((HMODULE)library, name);
}
