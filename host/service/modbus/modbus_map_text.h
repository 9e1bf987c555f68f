// A map as text: a table for people, CSV for tools, or a map file to start
// one's own from.
#pragma once

#include "service/modbus/modbus_map.h"

#include <string>

namespace qxhost {

enum class modbus_map_format { table, csv, toml };

// Throws std::runtime_error for a name other than table, csv or toml.
modbus_map_format modbus_map_format_named(const std::string &name);

std::string modbus_map_text(const modbus_map &map,
                            const std::string &deliverable,
                            modbus_map_format format);

} // namespace qxhost
