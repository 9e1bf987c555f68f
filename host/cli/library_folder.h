// Where the host looks for deliverables when -L (or a run file) names no
// folder: beside its own program file, wherever it was started from.
#pragma once

#include <string>

namespace qxhost {

// The folder of the installed libraries relative to the program's folder
// (lib/quabrix beside bin/), or, in a build tree, lib/ beside bin/. The
// program's file is found through the platform layer, so a start from PATH
// or through a symbolic link finds the same folder; argv0 serves only when
// the OS cannot say.
std::string default_library_dir(const char *argv0);

} // namespace qxhost
