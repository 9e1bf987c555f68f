// The run file of a service, in TOML: everything the command line can say.
//
//   library_dir = "lib"          # paths are relative to the run file's folder
//   state_dir = "state"
//   tick_ns = 20000000
//   [modbus]
//   address = "127.0.0.1"        # also port, max_clients, idle_timeout_s,
//   enabled = true               # enabled
//   [web]
//   port = 8080                  # also address, token_file,
//                                # require_token_to_view, enabled
//   [mqtt]                       # off without a host
//   host = "127.0.0.1"           # also port, client_id, group, node,
//   credentials_file = "c.toml"  # keepalive_s, min_interval_ms, deadband
//   [[deliverable]]
//   name = "dorvik1"
//   unit = 1                     # optional, as are map and mqtt_writable
//   map = "dorvik1.map.toml"
//   mqtt_writable = ["IN_A"]
//
// Unknown keys, wrong types, values out of range, and a deliverable or a
// unit given twice are errors.
#pragma once

#include "service/service_options.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qxhost {

// Reads the file into *options, over what it holds already; throws
// service_error "FILE:LINE: reason".
void read_run_file(const std::string &path, service_options *options);

// The same for text read from file, relative paths taken from folder.
void parse_run_file(std::string_view text, const std::string &file,
                    const std::filesystem::path &folder,
                    service_options *options);

} // namespace qxhost
