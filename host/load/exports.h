// The exports a host resolves from a deliverable, as one list.
#pragma once

#include "quabrix_internals.h"

// X(name) for every function and variable the host uses by name.
#define QX_HOST_EXPORTS(X)                                                     \
    X(startPLC)                                                                \
    X(stopPLC)                                                                 \
    X(__run)                                                                   \
    X(PLC_GetTime)                                                             \
    X(PLC_SetTimer)                                                            \
    X(ForceSaveRetainReq)                                                      \
    X(AtomicCompareExchange)                                                   \
    X(AtomicCompareExchange64)                                                 \
    X(UnpackVar)                                                               \
    X(__for_each_variable_do)                                                  \
    X(config_init__)                                                           \
    X(config_run__)                                                            \
    X(common_ticktime__)                                                       \
    X(greatest_tick_count__)                                                   \
    X(__tick)                                                                  \
    X(__CURRENT_TIME)                                                          \
    X(PLC_shutdown)                                                            \
    X(PLC_ID)                                                                  \
    X(TASK0)                                                                   \
    X(timetmp)                                                                 \
    X(PLC_timer)                                                               \
    X(PLC_thread)                                                              \
    X(GetDebugData)                                                            \
    X(FreeDebugData)                                                           \
    X(RegisterDebugVariable)                                                   \
    X(ResetDebugVariables)                                                     \
    X(suspendDebug)                                                            \
    X(resumeDebug)                                                             \
    X(__DEBUG)                                                                 \
    X(LogMessage)                                                              \
    X(GetLogCount)                                                             \
    X(GetLogMessage)                                                           \
    X(ResetLogCount)                                                           \
    X(qx_trace_configure)                                                      \
    X(qx_trace_record_size)                                                    \
    X(qx_trace_read)                                                           \
    X(qx_trace_stop)                                                           \
    X(rb_file)                                                                 \
    X(rb_file_bckp)

namespace qxhost {

// Pointers to a loaded deliverable's exports, named as exported.
struct exports {
// Makes one field per listed name, its type taken from the declaration in the included header:
// startPLC becomes a function pointer, called as api.startPLC(0, nullptr), and __tick a pointer to
// the variable, read as *api.__tick. The leading :: names the global declaration rather than the
// field of the same name. decltype does not evaluate its operand, so the host needs no definition
// of these symbols to link. A listed name that the header does not declare fails to compile.
#define QX_HOST_EXPORT_FIELD(name) decltype(&::name) name = nullptr;
    // The deliverable constructor expands the same list to resolve the addresses, so a name added
    // there gets both its field and its lookup, and a library without that export is refused.
    // dbgvardsc is outside the list: its type is written out by hand here and it is resolved by a
    // line of its own, so a change to it has to be made in both places. The fields are null until
    // resolved, and the addresses hold only while the library stays loaded, so a copy of this
    // struct must not be used after its deliverable is destroyed.
    QX_HOST_EXPORTS(QX_HOST_EXPORT_FIELD)
#undef QX_HOST_EXPORT_FIELD
    const dbgvardsc_t *dbgvardsc = nullptr;
};

} // namespace qxhost
