// Modbus clients hammering a server: each reads from its own connection
// as fast as replies come, and keeps every round trip.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

struct client_reads {
    uint8_t unit = 1;
    uint16_t address = 0;
    uint16_t registers = 100;
};

class modbus_load {
public:
    modbus_load(uint16_t port, int clients, client_reads reads);
    ~modbus_load();
    modbus_load(const modbus_load &) = delete;
    modbus_load &operator=(const modbus_load &) = delete;

    // Ends every client; the figures are complete from then on.
    void stop();
    // Round trips of all clients, and the requests that failed.
    std::vector<int64_t> round_trips_ns() const;
    uint64_t failures() const { return failures_; }

private:
    void run_client(size_t slot, uint16_t port, client_reads reads);

    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> failures_{0};
    std::vector<std::vector<int64_t>> round_trips_;
    std::vector<std::thread> threads_;
};

} // namespace bench
