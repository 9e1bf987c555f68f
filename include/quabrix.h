/* quabrix: the interface every PLC program library exports.
 *
 * A host loads one deliverable (dorvik1.so / dorvik1.dll, ...), resolves the
 * names below and calls them as described in docs/host-contract.md. The
 * library itself carries no variable names: they come from the project
 * description written beside it (dorvik1.json).
 *
 * The library is built with QX_API set to its export attribute; for a host it
 * is empty. */
#ifndef QUABRIX_H
#define QUABRIX_H

#include <stdint.h>
#include <stdio.h>

#ifndef QX_API
#define QX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shared types ------------------------------------------------------ */

/* IEC time value: seconds, then nanoseconds. */
typedef struct {
    int32_t tv_sec;
    int32_t tv_nsec;
} IEC_TIME;

/* Raw wall-clock reading: seconds since 1970 UTC and milliseconds; the two
 * time-zone fields are never filled. */
typedef struct {
    int32_t time;
    uint16_t millitm;
    int16_t tz_minutes;
    int16_t dst_flag;
} qx_clock_reading;

/* Opaque handle of a runtime-owned synchronisation object. */
typedef void *qx_handle;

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

/* Base type codes; type code = base + access kind offset. */
enum {
    QX_REAL = 0,
    QX_LREAL = 1,
    QX_SINT = 2,
    QX_INT = 3,
    QX_DINT = 4,
    QX_LINT = 5,
    QX_USINT = 6,
    QX_UINT = 7,
    QX_UDINT = 8,
    QX_ULINT = 9,
    QX_TIME = 10,
    QX_BYTE = 11,
    QX_WORD = 12,
    QX_DWORD = 13,
    QX_LWORD = 14,
    QX_BOOL = 15,
    QX_STRING = 16,
    QX_DATE = 17,
    QX_TOD = 18,
    QX_DT = 19,
    QX_ACCESS_DIRECT = 0,
    QX_ACCESS_POINTER = 20,
    QX_ACCESS_OUTPUT = 40,
    QX_TYPE_NONE = 60
};

#ifdef __cplusplus
#define QX_CONSTANT_FUNCTION constexpr
#else
#define QX_CONSTANT_FUNCTION static inline
#endif

/* Size in bytes of a value of the given type code (0 above 59). */
QX_CONSTANT_FUNCTION uint32_t qx_type_size(uint32_t type_code)
{
    return type_code < QX_TYPE_NONE
               ? (uint8_t) "\4\10\1\2\4\10\1\2\4\10\10\1\2\4\10\1\177\10\10\10"
                     [type_code % 20]
               : 0;
}

/* ---- Lifecycle and cycle ------------------------------------------------ */

QX_API extern uint64_t common_ticktime__;
QX_API extern uint32_t greatest_tick_count__;
QX_API extern uint32_t __tick;
QX_API extern IEC_TIME __CURRENT_TIME;
QX_API extern int32_t PLC_shutdown;
QX_API extern qx_clock_reading timetmp;
QX_API extern char *PLC_ID;
QX_API extern qx_handle PLC_timer;
QX_API extern qx_handle PLC_thread;
QX_API extern qx_handle debug_sem;
QX_API extern qx_handle debug_wait_sem;
QX_API extern qx_handle python_sem;
QX_API extern qx_handle python_wait_sem;
/* The lock behind AtomicCompareExchange64 (opaque to hosts). */
QX_API extern struct qx_critical_section Atomic64CS;

QX_API int startPLC(int argc, char **argv);
QX_API int stopPLC(void);
QX_API int __init(int argc, char **argv);
QX_API void __cleanup(void);
QX_API void __run(void);
QX_API void PLC_timer_notify(void);
QX_API int PlcLoop(void);
QX_API void PLC_SetTimer(uint64_t next, uint64_t period);
QX_API void PLC_GetTime(IEC_TIME *now);
QX_API int ForceSaveRetainReq(void);
QX_API int32_t AtomicCompareExchange(volatile int32_t *atomvar,
                                     int32_t compared, int32_t exchange);
QX_API int64_t AtomicCompareExchange64(volatile int64_t *atomvar,
                                       int64_t compared, int64_t exchange);

/* ---- Configuration, resource and task ---------------------------------- */

QX_API extern uint8_t TASK0;
QX_API void config_init__(void);
QX_API void config_run__(uint32_t tick);
QX_API void RES0_init__(void);
QX_API void RES0_run__(uint32_t tick);

/* ---- Descriptor table ---------------------------------------------------- */

QX_API extern const dbgvardsc_t dbgvardsc[];
QX_API void __for_each_variable_do(int (*callback)(const dbgvardsc_t *));
QX_API void *UnpackVar(const dbgvardsc_t *entry, void **real_address,
                       uint8_t *flags);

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

QX_API int TryEnterDebugSection(void);
QX_API void LeaveDebugSection(void);
QX_API void InitiateDebugTransfer(void);
QX_API int WaitDebugData(uint32_t *tick);
QX_API void DebugIterator(const dbgvardsc_t *entry);
QX_API void RetainIterator(const dbgvardsc_t *entry);
QX_API void ResetDebugVariablesIterator(const dbgvardsc_t *entry);

/* ---- Retained variables ----------------------------------------------------
 */

/* "retain_buffer_file" and its backup "retain_buffer_file.bak", in the
 * current directory. */
QX_API extern const char rb_file[];
QX_API extern const char rb_file_bckp[];

typedef struct {
    uint32_t size;          /* bytes of retained values */
    uint32_t hash_size;     /* bytes of program hash */
    uint8_t *hash;          /* program hash, from PLC_ID */
    uint32_t header_offset; /* file offset of the values */
    uint32_t header_crc;    /* CRC-32 of the header as written */
} qx_retain_info;

QX_API extern qx_retain_info retain_info;
QX_API extern FILE *retain_buffer;
QX_API extern uint32_t retain_crc;
QX_API extern uint32_t retain_size;

QX_API uint32_t GenerateCRC32Sum(const void *data, uint32_t length,
                                 uint32_t previous_crc);
QX_API uint32_t GetRetainSize(void);
QX_API void GetRetainSizeIterator(const dbgvardsc_t *entry);
QX_API void InitRetain(void);
QX_API void CleanupRetain(void);
QX_API int CheckRetainBuffer(void);
QX_API int CheckRetainFile(const char *file_name);
QX_API int CheckFileCRC(FILE *file);
QX_API int CheckFilehash(void);
QX_API int RetainSaveNeeded(void);
QX_API void InValidateRetainBuffer(void);
QX_API void ValidateRetainBuffer(void);
QX_API void Retain(uint32_t offset, uint32_t count, void *source);
QX_API void Remind(uint32_t offset, uint32_t count, void *destination);
QX_API void RemindIterator(const dbgvardsc_t *entry);

/* ---- Message log -----------------------------------------------------------
 */

#define QX_LOG_LEVELS 4
#define QX_LOG_RING_SIZE 16384
#define QX_LOG_HEADER_SIZE 20
#define QX_LOG_MAX_MESSAGE (QX_LOG_RING_SIZE - QX_LOG_HEADER_SIZE - 1)

/* One ring and one cursor per level; a cursor holds the next record's
 * offset in its low 32 bits and the level's record count in its high 32. */
QX_API extern uint8_t LogBuff[QX_LOG_LEVELS][QX_LOG_RING_SIZE];
QX_API extern volatile int64_t LogCursor[QX_LOG_LEVELS];

/* 1 when stored; 0 when the message is too big or the level above 3. */
QX_API int LogMessage(uint8_t level, const char *buf, uint32_t length);
QX_API uint32_t GetLogCount(uint8_t level);
/* The record's full size (at most max_size bytes copied), 0 if not found. */
QX_API uint32_t GetLogMessage(uint8_t level, uint32_t wanted_index, char *buf,
                              uint32_t max_size, uint32_t *tick, int32_t *sec,
                              int32_t *nsec);
QX_API void ResetLogCount(void);

/* ---- Python bridge ---------------------------------------------------------
 */

/* The exchange lock (python_sem) and the host's wake-up (python_wait_sem).
 * The wait functions return 0 when they got the semaphore, non-zero when the
 * wait failed; TryLockPython returns 1 when it got the lock, 0 when not; the
 * release functions return non-zero on success. */
QX_API int LockPython(void);
QX_API int TryLockPython(void);
QX_API int UnLockPython(void);
QX_API int WaitPythonCommands(void);
QX_API int UnBlockPythonCommands(void);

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

/* ---- Extension hooks called by the cycle --------------------------------- */

QX_API int __init_debug(void);
QX_API void __cleanup_debug(void);
QX_API void __retrieve_debug(void);
QX_API void __publish_debug(void);
QX_API int __init_py_ext(int argc, char **argv);
QX_API void __cleanup_py_ext(void);
QX_API void __retrieve_py_ext(void);
QX_API void __publish_py_ext(void);

#ifdef __cplusplus
}
#endif

#endif
