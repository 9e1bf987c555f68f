/* Loading a library by path and finding a name in it: library_posix.c or
 * library_win32.c, whichever the test compiles for its target. */
#ifndef LIBRARY_LOADER_H
#define LIBRARY_LOADER_H

typedef void (*qx_function)(void);

void *qx_open_library(const char *path);
/* A variable's address, or a function (cast to its own type). */
void *qx_find_symbol(void *library, const char *name);
qx_function qx_find_function(void *library, const char *name);

#endif
