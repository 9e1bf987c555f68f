#include "library_loader.h"

#include <windows.h>

#include <string.h>

void *qx_open_library(const char *path) { return (void *)LoadLibraryA(path); }

/* GetProcAddress gives a variable as a function pointer; ISO C converts
 * between the two only by copying the bits. */
void *qx_find_symbol(void *library, const char *name)
{
    FARPROC symbol = GetProcAddress((HMODULE)library, name);
    void *address;
    memcpy(&address, &symbol, sizeof address);
    return address;
}

qx_function qx_find_function(void *library, const char *name)
{
    return (qx_function)GetProcAddress((HMODULE)library, name);
}
