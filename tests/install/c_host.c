/* A host written in C against the installed header alone: loads dorvik1,
 * drives two cycles by hand as docs/host-contract.md describes, and checks
 * that its AND gate follows the inputs. Prints "AND_OUT1=0 then 1" and
 * exits 0 when it does. */
#include <quabrix.h>

#include <stdio.h>

#include "library_loader.h"

/* dorvik1's indexes, as its project description gives them. */
enum { IN_A = 0, IN_B = 1, AND_OUT1 = 2 };

static uint8_t *cell_of(const dbgvardsc_t *table, int index,
                        void *(*unpack)(const dbgvardsc_t *, void **,
                                        uint8_t *))
{
    void *real = NULL;
    uint8_t flags = 0;
    unpack(&table[index], &real, &flags);
    return (uint8_t *)real;
}

static int fail(const char *what)
{
    fprintf(stderr, "c_host: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    typedef int (*start_fn)(int, char **);
    typedef int (*stop_fn)(void);
    typedef void (*run_fn)(void);
    typedef void *(*unpack_fn)(const dbgvardsc_t *, void **, uint8_t *);
    void *library;
    uint64_t *tick_time;
    const dbgvardsc_t *table;
    start_fn start;
    stop_fn stop;
    run_fn run;
    unpack_fn unpack;
    uint8_t before, after;

    if (argc != 2)
        return fail("usage: c_host LIBRARY");
    library = qx_open_library(argv[1]);
    if (!library)
        return fail("cannot load the library");
    tick_time = (uint64_t *)qx_find_symbol(library, "common_ticktime__");
    table = (const dbgvardsc_t *)qx_find_symbol(library, "dbgvardsc");
    start = (start_fn)qx_find_function(library, "startPLC");
    stop = (stop_fn)qx_find_function(library, "stopPLC");
    run = (run_fn)qx_find_function(library, "__run");
    unpack = (unpack_fn)qx_find_function(library, "UnpackVar");
    if (!tick_time || !table || !start || !stop || !run || !unpack)
        return fail("an export is missing");

    *tick_time = 1000000000000ull; /* the timer never fires: cycles by hand */
    if (start(0, NULL) != 0)
        return fail("startPLC failed");
    run();
    before = *cell_of(table, AND_OUT1, unpack);
    *cell_of(table, IN_A, unpack) = 1;
    *cell_of(table, IN_B, unpack) = 1;
    run();
    after = *cell_of(table, AND_OUT1, unpack);
    stop();
    printf("AND_OUT1=%d then %d\n", before, after);
    return before == 0 && after == 1 ? 0 : 1;
}
