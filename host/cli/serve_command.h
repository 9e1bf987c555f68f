// quabrix-host serve: the host as a service (see docs/service.md).
#pragma once

#include <string>

namespace qxhost {

// argv[0] is "serve"; library_dir is the folder used when neither the
// command line nor the run file names one. Returns the exit code.
int serve_command(int argc, char **argv, const std::string &library_dir);

} // namespace qxhost
