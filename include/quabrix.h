/* quabrix: what a host calls in a PLC program library.
 *
 * A host loads one deliverable (dorvik1.so / dorvik1.dll, ...), resolves the
 * names below and calls them as described in docs/host-contract.md. The
 * library itself carries no variable names: they come from the project
 * description written beside it (dorvik1.json). The library's other exports,
 * its internal steps, are declared in quabrix_internals.h.
 *
 * The library is built with QX_API set to its export attribute; for a host it
 * is empty. */
#ifndef QUABRIX_H
#define QUABRIX_H

#include <stdint.h>

#ifndef QX_API
#define QX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Values -------------------------------------------------------------- */

/* IEC time value: seconds, then nanoseconds. */
typedef struct {
    int32_t tv_sec;
    int32_t tv_nsec;
} IEC_TIME;

/* IEC STRING value: a length (0 to 126) and the characters, no NUL. */
typedef struct IEC_STRING {
    uint8_t len;
    uint8_t body[126];
} IEC_STRING;

/* X(NAME, CODE, C_TYPE, FAMILY) for every base type, in code order. A
 * value's size is that of its C type; the family says how it is written. */
#define QX_BASE_TYPES(X)                                                       \
    X(REAL, 0, float, REAL)                                                    \
    X(LREAL, 1, double, REAL)                                                  \
    X(SINT, 2, int8_t, SIGNED)                                                 \
    X(INT, 3, int16_t, SIGNED)                                                 \
    X(DINT, 4, int32_t, SIGNED)                                                \
    X(LINT, 5, int64_t, SIGNED)                                                \
    X(USINT, 6, uint8_t, UNSIGNED)                                             \
    X(UINT, 7, uint16_t, UNSIGNED)                                             \
    X(UDINT, 8, uint32_t, UNSIGNED)                                            \
    X(ULINT, 9, uint64_t, UNSIGNED)                                            \
    X(TIME, 10, IEC_TIME, DURATION)                                            \
    X(BYTE, 11, uint8_t, BITS)                                                 \
    X(WORD, 12, uint16_t, BITS)                                                \
    X(DWORD, 13, uint32_t, BITS)                                               \
    X(LWORD, 14, uint64_t, BITS)                                               \
    X(BOOL, 15, uint8_t, BOOL)                                                 \
    X(STRING, 16, IEC_STRING, STRING)                                          \
    X(DATE, 17, IEC_TIME, DATE)                                                \
    X(TOD, 18, IEC_TIME, TIME_OF_DAY)                                          \
    X(DT, 19, IEC_TIME, DATE_AND_TIME)

/* Base type codes; type code = base + access kind offset. */
#define QX_BASE_CODE(NAME, CODE, C_TYPE, FAMILY) QX_##NAME = CODE,
enum {
    QX_BASE_TYPES(QX_BASE_CODE) QX_ACCESS_DIRECT = 0,
    QX_ACCESS_POINTER = 20,
    QX_ACCESS_OUTPUT = 40,
    QX_TYPE_NONE = 60
};
#undef QX_BASE_CODE

/* How values of a base type are written and read. */
typedef enum {
    QX_FAMILY_REAL,
    QX_FAMILY_SIGNED,
    QX_FAMILY_UNSIGNED,
    QX_FAMILY_DURATION,
    QX_FAMILY_BITS,
    QX_FAMILY_BOOL,
    QX_FAMILY_STRING,
    QX_FAMILY_DATE,
    QX_FAMILY_TIME_OF_DAY,
    QX_FAMILY_DATE_AND_TIME,
    QX_FAMILY_NONE
} qx_type_family;

#ifdef __cplusplus
#define QX_CONSTANT_FUNCTION constexpr
#else
#define QX_CONSTANT_FUNCTION static inline
#endif

/* Size in bytes of a value of the given type code (0 from QX_TYPE_NONE). */
QX_CONSTANT_FUNCTION uint32_t qx_type_size(uint32_t type_code)
{
#define QX_BASE_SIZE(NAME, CODE, C_TYPE, FAMILY)                               \
    case CODE:                                                                 \
        return (uint32_t)sizeof(C_TYPE);
    if (type_code < QX_TYPE_NONE) {
        switch (type_code % 20) {
            QX_BASE_TYPES(QX_BASE_SIZE)
        }
    }
    return 0;
#undef QX_BASE_SIZE
}

/* IEC name of the type code's base type ("NONE" from QX_TYPE_NONE). */
QX_CONSTANT_FUNCTION const char *qx_type_name(uint32_t type_code)
{
#define QX_BASE_NAME(NAME, CODE, C_TYPE, FAMILY)                               \
    case CODE:                                                                 \
        return #NAME;
    if (type_code < QX_TYPE_NONE) {
        switch (type_code % 20) {
            QX_BASE_TYPES(QX_BASE_NAME)
        }
    }
    return "NONE";
#undef QX_BASE_NAME
}

QX_CONSTANT_FUNCTION qx_type_family qx_type_family_of(uint32_t type_code)
{
#define QX_BASE_FAMILY(NAME, CODE, C_TYPE, FAMILY)                             \
    case CODE:                                                                 \
        return QX_FAMILY_##FAMILY;
    if (type_code < QX_TYPE_NONE) {
        switch (type_code % 20) {
            QX_BASE_TYPES(QX_BASE_FAMILY)
        }
    }
    return QX_FAMILY_NONE;
#undef QX_BASE_FAMILY
}

/* ---- Variables --------------------------------------------------------- */

/* Descriptor entry: a variable cell's address and its type code. */
typedef struct {
    void *cell;
    uint32_t type_code;
} dbgvardsc_t;

/* Flag bits of a variable cell. VAR_OUTPUT is reported, never stored. */
enum {
    VAR_WATCHED = 0x01,
    VAR_FORCED = 0x02,
    VAR_RETAINED = 0x04,
    VAR_OUTPUT = 0x08
};

/* The variables, by the index the project description gives them. */
QX_API extern const dbgvardsc_t dbgvardsc[];
/* Calls callback with every typed entry (not QX_TYPE_NONE) in index order;
 * its result is ignored. */
QX_API void __for_each_variable_do(int (*callback)(const dbgvardsc_t *));
/* Where the entry's value is read (its forced value while a pointer or
 * output cell is forced); *real_address gets where the program's value lies
 * and *flags the cell's flags, with VAR_OUTPUT for the output kind. */
QX_API void *UnpackVar(const dbgvardsc_t *entry, void **real_address,
                       uint8_t *flags);

/* ---- Lifecycle ------------------------------------------------------------
 */

/* Set before startPLC: the tick in ns (0 becomes 1 ms), the modulus of
 * __tick (0: none) and the program's identity (hexadecimal digit pairs). */
QX_API extern uint64_t common_ticktime__;
QX_API extern uint32_t greatest_tick_count__;
QX_API extern char *PLC_ID;
/* The cycle's number and time stamp, and 1 during the final cycle. */
QX_API extern uint32_t __tick;
QX_API extern IEC_TIME __CURRENT_TIME;
QX_API extern int32_t PLC_shutdown;

/* 0 when the PLC thread runs, 1 when it does not. */
QX_API int startPLC(int argc, char **argv);
/* Runs the final cycle and stops; non-zero when it stopped a run. */
QX_API int stopPLC(void);
/* One cycle, for hosts that drive cycles themselves (the tick set so long
 * that the timer never fires, __CURRENT_TIME stamped by the host). */
QX_API void __run(void);

/* The retain file and its backup in the current directory:
 * "retain_buffer_file" and "retain_buffer_file.bak". */
QX_API extern const char rb_file[];
QX_API extern const char rb_file_bckp[];

/* ---- Debugger: watching, forcing and the per-cycle sample ---------------- */

/* Debugging enabled (0/1); only suspendDebug and resumeDebug change it. */
QX_API extern uint8_t __DEBUG;
/* The sample: watched values in index order, back to back. */
QX_API extern uint8_t debug_buffer[];

/* Blocks until a sample is published: 0 with tick, size and buffer set, or
 * 1 (only the tick written) once the runtime has stopped. */
QX_API int GetDebugData(uint32_t *tick, uint32_t *size, void **buffer);
/* Hands the sample back; the next cycle may publish again. */
QX_API void FreeDebugData(void);
/* Watches variable idx; with a non-null force, also forces it to *force
 * (the variable's type size in bytes, 127 for a STRING). */
QX_API void RegisterDebugVariable(int idx, void *force);
/* Ends watching and forcing of every variable. */
QX_API void ResetDebugVariables(void);
/* Takes the debug section; 0 leaves it held with debugging on (edit the
 * watch list, then resumeDebug), non-zero switches debugging off. */
QX_API int suspendDebug(int disable);
QX_API void resumeDebug(void);

/* ---- Cycle trace: every cycle's values, kept until the host reads them --- */

/* Beside the sample (which a host that is late misses), the runtime can keep
 * a record of chosen variables for every cycle in a ring of depth records,
 * which the host drains in batches. The ring lives in a fixed area of
 * QX_TRACE_AREA_SIZE bytes inside the library: depth + 1 records must fit.
 *
 * A record is qx_trace_record_size() bytes: the cycle's __tick (uint32_t,
 * in the machine's order), then the value of each traced variable in the
 * order configured, each at its type's full size (qx_type_size: a STRING
 * takes 127 bytes, its length byte first) and as the sample shows it (a
 * forced pointer or output variable: its forced value), back to back, then
 * zero bytes up to a multiple of 4. Records follow one another without gaps.
 *
 * The PLC thread appends a record at the end of every cycle, the final one
 * at stop included, without waiting. When the host has not read the oldest
 * record by the time the ring is full, that record is dropped and counted.
 * One host thread reads at a time; configure and stop may come from
 * another. The trace lasts across stopPLC and startPLC until
 * qx_trace_stop or the next qx_trace_configure. */
#define QX_TRACE_AREA_SIZE (4u * 1024u * 1024u)
#define QX_TRACE_MAX_VARIABLES 1024u
/* In place of a variable's index: the cycle's __CURRENT_TIME (an IEC_TIME,
 * 8 bytes), as the cycle's program saw it. */
#define QX_TRACE_CYCLE_TIME (-0x7FFFFFFF - 1)

/* Starts a trace of the count variables indexes[0..count-1] (repeats
 * allowed; indexes may be null when count is 0), keeping depth records.
 * Records not yet read are discarded. Before startPLC or while running. 0
 * when started; 1, and nothing changed, when an index is outside the table
 * (other than QX_TRACE_CYCLE_TIME) or of the no-type code, depth is 0, count is
 * above QX_TRACE_MAX_VARIABLES or depth + 1 records do not fit in
 * QX_TRACE_AREA_SIZE. */
QX_API int qx_trace_configure(uint32_t depth, const int32_t *indexes,
                              uint32_t count);
/* Bytes of one record of the trace configured last (0 before the first). */
QX_API uint32_t qx_trace_record_size(void);
/* Moves the oldest records, as many whole ones as size bytes hold, into
 * buffer, oldest first: *records gets their number, *dropped the number of
 * records lost since the last read (the ring was full). 0, also when no
 * record was waiting; 1 (both counts 0) when no trace records and none is
 * left to read: stopped, or never configured. */
QX_API int qx_trace_read(void *buffer, uint32_t size, uint32_t *records,
                         uint32_t *dropped);
/* Ends recording once the cycle in progress has appended its record;
 * records already kept stay readable. */
QX_API void qx_trace_stop(void);

/* ---- Message log ---------------------------------------------------------
 */

/* Four levels, each a ring of QX_LOG_RING_SIZE bytes holding records of a
 * QX_LOG_HEADER_SIZE-byte header and the message. */
#define QX_LOG_LEVELS 4
#define QX_LOG_RING_SIZE 16384
#define QX_LOG_HEADER_SIZE 20
#define QX_LOG_MAX_MESSAGE (QX_LOG_RING_SIZE - QX_LOG_HEADER_SIZE - 1)

/* 1 when stored; 0 when the message is too big or the level above 3. */
QX_API int LogMessage(uint8_t level, const char *buf, uint32_t length);
QX_API uint32_t GetLogCount(uint8_t level);
/* The record's full size (at most max_size bytes copied), 0 if not found. */
QX_API uint32_t GetLogMessage(uint8_t level, uint32_t wanted_index, char *buf,
                              uint32_t max_size, uint32_t *tick, int32_t *sec,
                              int32_t *nsec);
QX_API void ResetLogCount(void);

/* ---- Python evaluation ---------------------------------------------------
 */

/* One step of the host's Python loop: stores result (NUL-terminated, or null
 * for no reply) as the reply to the text handed out last, then waits for and
 * returns the next text to evaluate, with *id set to the eval block it comes
 * from. Null when the loop must end (the runtime is stopping). */
QX_API char *PythonIterator(const char *result, void **id);

/* ---- Tick alignment --------------------------------------------------------
 */

/* Called by the host once per external sync event: a negative phase_percent
 * calibrates, 0 or more aligns the tick to that phase. */
QX_API void align_tick(int32_t phase_percent);

#ifdef __cplusplus
}
#endif

#endif
