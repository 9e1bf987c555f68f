// What the Modbus server needs from the rest of the host: per unit (one
// deliverable), its map and a way to hand accepted writes over.
#pragma once

#include "service/modbus/modbus_map.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qxhost {

// A value a client wrote: the type's own little-endian bytes,
// qx_type_size long.
struct modbus_written_value {
    const variable_info *variable = nullptr;
    std::vector<uint8_t> bytes;
};

struct modbus_unit {
    // The unit id (slave id) of the MBAP header.
    uint8_t id = 1;
    // The deliverable's name, for the log.
    std::string name;
    modbus_map map;
    // The writes of one request, all for the same cycle. Throws
    // std::runtime_error (a one-line reason) to refuse them.
    std::function<void(const std::vector<modbus_written_value> &)> write;
};

struct modbus_settings {
    std::string address = "127.0.0.1";
    // 0 picks a free port.
    uint16_t port = 1502;
    int max_clients = 8;
    int idle_timeout_s = 60;
};

// The server's own log lines: clients connecting and leaving, refused
// writes, errors.
using modbus_log = std::function<void(const std::string &line)>;

} // namespace qxhost
