// The Python bridge's hooks in the start, the cycle and the stop.
#include "runtime.h"

int __init_py_ext(int, char **) { return 0; }

void __cleanup_py_ext() {}

void __retrieve_py_ext() {}

void __publish_py_ext() {}
