// The benchmark programs' libraries, each loaded once for the whole process
// through the host library, as a host loads a deliverable.
#pragma once

#include "load/deliverable.h"

#include <string>

namespace bench {

// Where the libraries are; set once before the first benchmark runs.
void set_library_dir(std::string dir);

// The named library, loaded on first use; not started.
qxhost::deliverable &loaded_library(const std::string &name);

// The named library, started on first use with a timer that never fires
// during the run: the benchmarks drive its cycles by hand.
qxhost::deliverable &started_library(const std::string &name);

// Stops and unloads every library: each one's final cycle runs now.
void close_libraries();

// A further export of the library, as a pointer to T.
template <class T>
T *export_of(const qxhost::deliverable &plc, const char *name)
{
    return reinterpret_cast<T *>(plc.symbol(name));
}

} // namespace bench
