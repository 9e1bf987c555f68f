// Aligning the PLC tick to an external sync signal.
#include "runtime.h"

void align_tick(int32_t) {}
