// The Modbus TCP server: one listening socket, one thread accepting
// clients and one thread per client, none of them the PLC thread. Each
// request goes to the unit its unit id names; reads come from the unit's
// latest register image, one cycle's sample at a time, and accepted writes
// go to the unit's write function in one call.
#pragma once

#include "debug/debug_session.h"
#include "service/modbus/modbus_unit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qxhost {

// False in a build without libmodbus: the server then refuses to start.
bool modbus_server_available();

class modbus_server {
public:
    // Listens from here on. Throws std::runtime_error with a one-line
    // reason (the address in use, two units with one id, a build without
    // Modbus).
    modbus_server(std::vector<modbus_unit> units, modbus_settings settings,
                  modbus_log log);
    ~modbus_server();
    modbus_server(const modbus_server &) = delete;
    modbus_server &operator=(const modbus_server &) = delete;

    // The port it listens on (the one picked when settings asked for 0).
    uint16_t port() const;
    // The latest cycle's sample of a unit: its register image is rebuilt
    // and replaces the one clients read. Unknown unit ids are ignored.
    void publish(uint8_t unit_id, const debug_sample &sample);
    // Closes every client and the listening socket and joins every
    // thread, within a fraction of a second. Also done by the destructor.
    void stop();

    struct state;

private:
    std::unique_ptr<state> state_;
};

} // namespace qxhost
