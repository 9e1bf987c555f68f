// Inside the libmodbus server: what the accepting thread and the client
// threads share.
#pragma once

#include "service/modbus/modbus_server.h"
#include "service/modbus/register_packing.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qxhost {

struct modbus_unit_state {
    modbus_unit unit;
    std::mutex mutex;
    // Swapped whole: a reply is built from one image, never from two.
    std::shared_ptr<const register_image> image;

    std::shared_ptr<const register_image> current()
    {
        std::lock_guard lock(mutex);
        return image;
    }
};

struct modbus_client {
    int socket = -1;
    std::string peer;
    std::thread thread;
    std::atomic<bool> done{false};
};

struct modbus_server::state {
    modbus_settings settings;
    modbus_log log;
    std::mutex log_mutex;
    std::vector<std::unique_ptr<modbus_unit_state>> units;
    int listen_socket = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::list<modbus_client> clients;

    void say(const std::string &line)
    {
        std::lock_guard lock(log_mutex);
        if (log)
            log(line);
    }
    modbus_unit_state *unit(uint8_t id) const
    {
        for (const auto &unit : units)
            if (unit->unit.id == id)
                return unit.get();
        return nullptr;
    }
};

// The loop of one client's thread: answers its requests until it leaves,
// stays silent too long or the server stops.
void serve_modbus_client(modbus_server::state &server, modbus_client &client);

} // namespace qxhost
