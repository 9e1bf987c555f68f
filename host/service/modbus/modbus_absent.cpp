// The stand-in of a build without libmodbus.
#include "service/modbus/modbus_server.h"

#include <stdexcept>

namespace qxhost {

struct modbus_server::state {};

// Lets a caller ask first instead of running into the constructor's exception.
bool modbus_server_available() { return false; }

modbus_server::modbus_server(std::vector<modbus_unit>, modbus_settings,
                             modbus_log)
{
    // With no object ever constructed, the members below exist only to satisfy the class's
    // interface.
    throw std::runtime_error("this build has no Modbus server");
}

modbus_server::~modbus_server() = default;

uint16_t modbus_server::port() const { return 0; }

void modbus_server::publish(uint8_t, const debug_sample &) {}

void modbus_server::stop() {}

} // namespace qxhost
