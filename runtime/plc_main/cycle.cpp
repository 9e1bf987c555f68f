// The PLC thread and the fixed sequence of one cycle.
#include "runtime.h"

uint32_t __tick = 0;
IEC_TIME __CURRENT_TIME = {0, 0};
int32_t PLC_shutdown = 0;

int PlcLoop()
{
    mark_plc_thread(true);
    store_shared(PLC_shutdown, 0);
    do {
        // A failed wait is the stop signal: one final cycle follows.
        if (!plat_timer_wait(&plc_timer_object))
            store_shared(PLC_shutdown, 1);
        PLC_timer_notify();
    } while (load_shared(PLC_shutdown) == 0);
    mark_plc_thread(false);
    return 1;
}

void PLC_timer_notify()
{
    PLC_GetTime(&__CURRENT_TIME);
    __run();
}

void __run()
{
    uint32_t tick = __tick + 1;
    if (greatest_tick_count__ != 0)
        tick %= greatest_tick_count__;
    store_shared(__tick, tick);
    __retrieve_py_ext();
    config_run__(tick);
    __publish_debug();
    __publish_py_ext();
}

int ForceSaveRetainReq() { return load_shared(PLC_shutdown); }
