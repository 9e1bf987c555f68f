/*
 * Runs one thread per client, which connects and then sends its next read as soon as the last one
 * was answered, until the stop flag is seen. The threads share that flag and the failure counter,
 * both atomic, while the times go to a vector per client without a lock. The times may therefore
 * be collected only once stop() has joined the threads.
 */
#include "modbus_load.h"

#include "platform.h"

#include <modbus/modbus.h>

namespace bench {

modbus_load::modbus_load(uint16_t port, int clients, client_reads reads)
    : round_trips_(static_cast<size_t>(clients))
{
    // The outer vector has its final size before the first thread starts, so no slot moves while a
    // client writes to it.
    for (size_t slot = 0; slot < round_trips_.size(); ++slot)
        threads_.emplace_back(
            [this, slot, port, reads] { run_client(slot, port, reads); });
}

modbus_load::~modbus_load() { stop(); }

void modbus_load::stop()
{
    stopping_ = true;
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
}

std::vector<int64_t> modbus_load::round_trips_ns() const
{
    std::vector<int64_t> all;
    for (const auto &one : round_trips_)
        all.insert(all.end(), one.begin(), one.end());
    return all;
}

void modbus_load::run_client(size_t slot, uint16_t port, client_reads reads)
{
    modbus_t *context = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(context, reads.unit);
    if (modbus_connect(context) != 0) {
        ++failures_;
        modbus_free(context);
        return;
    }
    std::vector<int64_t> &times = round_trips_[slot];
    // Room for 1048576 times, 8 MiB, keeps reallocation out of the loop until then.
    times.reserve(1 << 20);
    std::vector<uint16_t> registers(reads.registers);
    uint8_t bit = 0;
    while (!stopping_) {
        const int64_t before = plat_monotonic_ns();
        const int got =
            reads.registers
                ? modbus_read_registers(context, reads.address, reads.registers,
                                        registers.data())
                : modbus_read_bits(context, reads.address, 1, &bit);
        const int64_t after = plat_monotonic_ns();
        if (got < 0)
            ++failures_;
        else
            times.push_back(after - before);
    }
    modbus_close(context);
    modbus_free(context);
}

} // namespace bench
