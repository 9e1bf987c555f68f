// quabrix-host modbus-map NAME: prints the Modbus map of a deliverable.
#pragma once

#include <string>

namespace qxhost {

// argv[0] is "modbus-map"; library_dir the default folder of the
// libraries. Returns the exit code.
int modbus_map_command(int argc, char **argv, const std::string &library_dir);

} // namespace qxhost
