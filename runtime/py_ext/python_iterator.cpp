// The host's side of the Python bridge: one step of its loop per call.
#include "runtime.h"

char *PythonIterator(const char *, void **) { return nullptr; }
