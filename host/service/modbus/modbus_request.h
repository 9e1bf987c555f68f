// Checking a Modbus request against a unit's map before it is answered:
// which exception it gets, and the values an accepted write carries.
// The frame's protocol data unit only (function code first), no header.
#pragma once

#include "service/modbus/modbus_map.h"
#include "service/modbus/modbus_unit.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qxhost {

enum modbus_exception : uint8_t {
    modbus_ok = 0,
    modbus_illegal_function = 1,
    modbus_illegal_data_address = 2,
    modbus_illegal_data_value = 3,
    modbus_server_device_failure = 4,
    modbus_server_device_busy = 6,
    modbus_gateway_path_unavailable = 10,
};

enum modbus_function : uint8_t {
    modbus_read_coils = 1,
    modbus_read_discrete_inputs = 2,
    modbus_read_holding_registers = 3,
    modbus_read_input_registers = 4,
    modbus_write_coil = 5,
    modbus_write_register = 6,
    modbus_write_coils = 15,
    modbus_write_registers = 16,
};

struct modbus_verdict {
    uint8_t function = 0;
    uint16_t address = 0;
    uint16_t count = 0;
    bool write = false;
    // modbus_ok: answer it (reads from the image, writes once handed over).
    modbus_exception exception = modbus_ok;
    // Why it was refused, one line naming the variable where there is one.
    std::string reason;
    // An accepted write's values, in address order.
    std::vector<modbus_written_value> values;
};

modbus_verdict check_modbus_request(const modbus_map &map,
                                    std::span<const uint8_t> pdu);

const char *modbus_exception_name(modbus_exception exception);

} // namespace qxhost
