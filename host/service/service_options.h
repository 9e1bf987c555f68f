// What a service runs and how: the deliverables with their folders' names
// and Modbus units, where the libraries and the state live, and the Modbus
// server's settings. Filled from a run file and the command line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qxhost {

struct modbus_options {
    std::string address = "127.0.0.1";
    uint16_t port = 1502;
    uint32_t max_clients = 8;
    uint32_t idle_timeout_s = 60;
    bool enabled = true;
};

// The web monitor (docs/web.md). An empty token_file means
// STATE/web-token.
struct web_options {
    std::string address = "127.0.0.1";
    uint16_t port = 8080;
    std::string token_file;
    bool require_token_to_view = false;
    bool enabled = true;
};

struct served_deliverable {
    std::string name;
    // Modbus unit identifier, 1 to 247; 0 until given or defaulted to the
    // deliverable's place in the list (1, 2, 3, ...).
    uint32_t unit = 0;
    // Path to the deliverable's Modbus map file; empty for none.
    std::string map;
};

struct service_options {
    std::vector<served_deliverable> deliverables;
    std::string library_dir;
    // Each deliverable runs in STATE/var/<name>/.
    std::string state_dir = ".";
    // The base tick set before each start; 0 keeps each deliverable's own.
    uint64_t tick_ns = 0;
    modbus_options modbus;
    web_options web;
};

// A service that cannot be set up as asked; what() is one line.
class service_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives every deliverable without a unit its place in the list, then
// checks: at least one deliverable, no name twice, units 1 to 247 and none
// twice. Throws service_error.
void settle_units(service_options *options);

} // namespace qxhost
