// The debugger's hooks in the start, the cycle and the stop.
#include "runtime.h"

int __init_debug() { return 0; }

void __cleanup_debug() {}

void __retrieve_debug() {}

void __publish_debug() {}
