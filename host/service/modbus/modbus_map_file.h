// A map file: the variables a unit maps, in TOML.
//
//   [[variable]]
//   name = "IN_A"
//   address = 10      # optional: next free after the previous entry of
//                     # the same space (0 for the first)
//   writable = true   # optional, default false
#pragma once

#include "service/modbus/modbus_map.h"

#include <string>

namespace qxhost {

// Throws std::runtime_error with one line naming the file, the entry and
// the reason. The description must outlive the map.
modbus_map read_modbus_map_file(const std::string &path,
                                const project_description &description);
// The same from the file's text; path only names it in errors.
modbus_map parse_modbus_map(const std::string &text, const std::string &path,
                            const project_description &description);

} // namespace qxhost
