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

// The MQTT publisher (docs/mqtt.md): off while host is empty.
struct mqtt_options {
    std::string host;
    uint16_t port = 1883;
    // Empty: "quabrix-" and the edge node id.
    std::string client_id;
    std::string group = "quabrix";
    // Empty: the machine's host name, or "quabrix" without one.
    std::string node;
    uint32_t keepalive_s = 30;
    // Least time between two DDATA of one deliverable; 0: every cycle.
    uint32_t min_interval_ms = 0;
    // A REAL or LREAL is published again once it moved more than this.
    double deadband = 0.0;
    // A TOML file with username and password or TLS files; never logged.
    std::string credentials_file;
    bool enabled() const { return !host.empty(); }
};

struct served_deliverable {
    std::string name;
    // Modbus unit identifier, 1 to 247; 0 until given or defaulted to the
    // deliverable's place in the list (1, 2, 3, ...).
    uint32_t unit = 0;
    // Path to the deliverable's Modbus map file; empty for none.
    std::string map;
    // Variables a DCMD may write; none by default.
    std::vector<std::string> mqtt_writable = {};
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
    mqtt_options mqtt;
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
