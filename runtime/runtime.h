// Internal state shared by the runtime's units (plc_main, plc_debugger,
// py_ext). Nothing here is exported.
#pragma once

#include "platform.h"
#include "quabrix_internals.h"
#include "table_contract.h"

// The objects behind the exported handles; each handle points at its
// object while it is open and is null otherwise.
extern plat_semaphore debug_sem_object;
extern plat_semaphore debug_wait_sem_object;
extern plat_semaphore python_sem_object;
extern plat_semaphore python_wait_sem_object;
extern plat_timer plc_timer_object;

struct qx_critical_section {
    plat_lock lock;
};

// Values that one thread writes while others read them without a lock.
template <class T> inline T load_shared(const T &value)
{
    return __atomic_load_n(&value, __ATOMIC_RELAXED);
}

template <class T> inline void store_shared(T &target, T value)
{
    __atomic_store_n(&target, value, __ATOMIC_RELAXED);
}

// Every entry of the descriptor table in order, skipping the no-type code.
template <class Step> inline void for_each_typed_entry(Step step)
{
    for (uint32_t i = 0; i < qx_variable_count; ++i) {
        if (dbgvardsc[i].type_code != QX_TYPE_NONE)
            step(&dbgvardsc[i]);
    }
}

// The retain pass of a cycle: where the next retained value goes.
extern uint32_t retain_offset;

// Whether retain_buffer_file holds a complete save (checked at start, then
// kept by the saves, on the retain writer's thread). Only a complete file
// may become the backup.
extern bool retain_file_complete;
// Whether a save is being built in this cycle's pass.
extern bool retain_saving;

// Start-up restore of retained values (inside __init_debug). It first
// resolves the retain file and its backup against the folder current at
// that moment; every save and restore of the run opens those paths.
void restore_retained_variables();
void resolve_retain_paths();
const char *retain_file_path();
const char *retain_backup_path();

// The gate of startPLC and stopPLC (lifecycle_gate.cpp). claim_start is
// true for the one caller that may start now; it then calls end_start.
bool claim_start();
void end_start(bool started);
// What a stopPLC caller may do: the stop (then end_stop), nothing (no run,
// or another caller's stop has finished it), or nothing at all because it
// calls from the PLC thread or from inside a start or stop.
enum class stop_claim { mine, nothing_runs, refused };
stop_claim claim_stop();
void end_stop();
// Marks the calling thread as the PLC thread while PlcLoop runs on it.
void mark_plc_thread(bool on);
// Whether a run is started, running or stopping.
bool plc_run_exists();
// Where a save is written before it is renamed into place, and the folder
// that is flushed after the rename.
const char *retain_temporary_path();
const char *retain_folder_path();
// Whether every save handed to the retain writer is on the disk or was
// replaced by a newer one (for tests, which wait for it).
bool retain_writer_settled();
// For a process that ends while the retain writer's thread is already gone:
// writes the newest save handed over and not yet on the disk, on the
// calling thread.
void retain_write_abandoned_save();
