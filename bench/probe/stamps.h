// Recording one stamp per cycle; only the PLC thread calls it.
#pragma once

#include "probe_stamps.h"
#include "quabrix.h"

// Stores now_ns while there is room; counts every cycle either way.
void probe_record(int64_t now_ns);
