/* quabrix: the library's other exports, its internal steps.
 *
 * Every deliverable exports these too: the cycle's parts, the debugger's,
 * retain and log internals, the Python exchange's locks, the extension hooks
 * and the exported function blocks. A host needs none of them (see
 * quabrix.h); tests and tools that look inside a library do. */
#ifndef QUABRIX_INTERNALS_H
#define QUABRIX_INTERNALS_H

#include "quabrix.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lifecycle and cycle ------------------------------------------------ */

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

QX_API extern qx_clock_reading timetmp;
QX_API extern qx_handle PLC_timer;
QX_API extern qx_handle PLC_thread;
QX_API extern qx_handle debug_sem;
QX_API extern qx_handle debug_wait_sem;
QX_API extern qx_handle python_sem;
QX_API extern qx_handle python_wait_sem;
/* The lock behind AtomicCompareExchange64 (opaque outside the runtime). */
QX_API extern struct qx_critical_section Atomic64CS;

QX_API int __init(int argc, char **argv);
QX_API void __cleanup(void);
QX_API void PLC_timer_notify(void);
QX_API int PlcLoop(void);
QX_API void PLC_SetTimer(uint64_t next, uint64_t period);
QX_API void PLC_GetTime(IEC_TIME *now);
/* 1 in the final cycle, when retained values are always saved. */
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

/* ---- Debugger internals ---------------------------------------------------
 */

QX_API int TryEnterDebugSection(void);
QX_API void LeaveDebugSection(void);
QX_API void InitiateDebugTransfer(void);
QX_API int WaitDebugData(uint32_t *tick);
QX_API void DebugIterator(const dbgvardsc_t *entry);
QX_API void RetainIterator(const dbgvardsc_t *entry);
QX_API void ResetDebugVariablesIterator(const dbgvardsc_t *entry);

/* ---- Retained variables ----------------------------------------------------
 */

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

/* ---- Message log rings -----------------------------------------------------
 */

/* One ring and one cursor per level; a cursor holds the next record's
 * offset in its low 32 bits and the level's record count in its high 32. */
QX_API extern uint8_t LogBuff[QX_LOG_LEVELS][QX_LOG_RING_SIZE];
QX_API extern volatile int64_t LogCursor[QX_LOG_LEVELS];

/* ---- Python exchange locks -------------------------------------------------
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

/* ---- Extension hooks called by the cycle --------------------------------- */

QX_API int __init_debug(void);
QX_API void __cleanup_debug(void);
QX_API void __retrieve_debug(void);
QX_API void __publish_debug(void);
QX_API int __init_py_ext(int argc, char **argv);
QX_API void __cleanup_py_ext(void);
QX_API void __retrieve_py_ext(void);
QX_API void __publish_py_ext(void);

/* ---- Exported function blocks ------------------------------------------- */

/* Every library carries LOGGER and the Python blocks for programs that use
 * them; PYTHON_POLL shares PYTHON_EVAL's record. */
struct LOGGER;
struct PYTHON_EVAL;
struct PYTHON_GEAR;
QX_API void LOGGER_init__(struct LOGGER *instance, uint8_t retain);
QX_API void LOGGER_body__(struct LOGGER *instance);
QX_API void PYTHON_EVAL_init__(struct PYTHON_EVAL *instance, uint8_t retain);
QX_API void PYTHON_EVAL_body__(struct PYTHON_EVAL *instance);
QX_API void PYTHON_POLL_init__(struct PYTHON_EVAL *instance, uint8_t retain);
QX_API void PYTHON_POLL_body__(struct PYTHON_EVAL *instance);
QX_API void PYTHON_GEAR_init__(struct PYTHON_GEAR *instance, uint8_t retain);
QX_API void PYTHON_GEAR_body__(struct PYTHON_GEAR *instance);
/* The routine both eval bodies run after EN: poll is 0 for PYTHON_EVAL and
 * 1 for PYTHON_POLL. */
QX_API void __PythonEvalFB(int32_t poll, struct PYTHON_EVAL *record);

#ifdef __cplusplus
}
#endif

#endif
