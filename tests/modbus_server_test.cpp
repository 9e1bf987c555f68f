// The Modbus server in this process with libmodbus's own client: writes of
// one request in one call, replies from one sample while samples change
// under four clients, a prompt stop with clients connected, and the
// listening errors.
#include "service/modbus/modbus_server.h"

#include "values/value_bytes.h"

#include <modbus/modbus.h>
#include <quabrix.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using qxhost::text::bytes_of;

// One connection, open for the life of the object. A failed connect is recorded as a test failure
// and does not throw, so the requests after it fail too.
struct client {
    modbus_t *context;
    explicit client(uint16_t port) : context(modbus_new_tcp("127.0.0.1", port))
    {
        // Addresses unit 1, the same number the tests pass to publish.
        modbus_set_slave(context, 1);
        // Five seconds without a reply make a request fail, so a server that hangs cannot hang the
        // test.
        modbus_set_response_timeout(context, 5, 0);
        if (modbus_connect(context) != 0)
            ADD_FAILURE() << "connect: " << modbus_strerror(errno);
    }
    ~client()
    {
        modbus_close(context);
        modbus_free(context);
    }
};

class ModbusServer : public testing::Test {
protected:
    void SetUp() override
    {
        // The default map puts A and B on bits 0 and 1, N on register 0, D on 1 and 2, and the
        // hundred WORDs on 3 to 102. The tests use these addresses directly.
        description_.variables = {{0, "A", "BOOL", QX_BOOL, false},
                                  {1, "B", "BOOL", QX_BOOL, false},
                                  {2, "N", "INT", QX_INT, false},
                                  {3, "D", "DINT", QX_DINT, false}};
        for (uint32_t i = 4; i < 104; ++i)
            description_.variables.push_back(
                {i, "W" + std::to_string(i), "WORD", QX_WORD, false});
        qxhost::modbus_unit unit;
        unit.name = "unit";
        // Takes a copy of the entries, because the default map is read-only and a new map has to
        // be built from the changed list.
        auto entries = qxhost::default_modbus_map(description_).entries();
        // Just A, B, N and D become writable; this relies on the entries keeping the order of the
        // description.
        for (size_t i = 0; i < 4; ++i)
            entries[i].writable = true;
        unit.map = qxhost::modbus_map(entries);
        // Stores each call as one element, so the tests can see how writes were grouped. The mutex
        // guards calls_ between the server's call and the test that reads it.
        unit.write = [this](const auto &values) {
            std::lock_guard lock(mutex_);
            calls_.push_back(values);
        };
        qxhost::modbus_settings settings;
        // Port 0 lets the system pick a free port, so tests can run side by side; clients ask the
        // server for the real number.
        settings.port = 0;
        server_ = std::make_unique<qxhost::modbus_server>(
            std::vector{unit}, settings, [](const std::string &) {});
        ASSERT_NE(server_->port(), 0);
    }

    // Every register of the sample holds c.
    qxhost::debug_sample sample_of(uint16_t c) const
    {
        qxhost::debug_sample sample;
        for (const auto &v : description_.variables) {
            sample.values.push_back({v.name, ""});
            // Variables other than the WORDs get zero bytes of their type's size, which keeps the
            // sample complete.
            sample.raw.push_back(
                {v.type_code,
                 v.type_code == QX_WORD
                     ? bytes_of(c)
                     : std::vector<uint8_t>(qx_type_size(v.type_code))});
        }
        return sample;
    }

    qxhost::project_description description_;
    std::mutex mutex_;
    std::vector<std::vector<qxhost::modbus_written_value>> calls_;
    // Declared last and therefore destroyed first: the write callback uses mutex_ and calls_
    // through this, so they must outlive the server.
    std::unique_ptr<qxhost::modbus_server> server_;
};

TEST_F(ModbusServer, WritesOfOneRequestArriveInOneCall)
{
    client c(server_->port());
    const uint8_t bits[] = {1, 0};
    ASSERT_EQ(modbus_write_bits(c.context, 0, 2, bits), 2);
    // N = -2, D = 0x12345678.
    const uint16_t registers[] = {0xFFFE, 0x1234, 0x5678};
    // One request covers two variables of different width: register 0 is N, and 1 and 2 together
    // are D.
    ASSERT_EQ(modbus_write_registers(c.context, 0, 3, registers), 3);
    std::lock_guard lock(mutex_);
    // Two requests make two calls, although four variables were written.
    ASSERT_EQ(calls_.size(), 2u);
    ASSERT_EQ(calls_[0].size(), 2u);
    EXPECT_EQ(calls_[0][0].variable->name, "A");
    EXPECT_EQ(calls_[0][0].bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(calls_[0][1].bytes, std::vector<uint8_t>{0});
    ASSERT_EQ(calls_[1].size(), 2u);
    EXPECT_EQ(calls_[1][0].bytes, bytes_of(int16_t{-2}));
    EXPECT_EQ(calls_[1][1].variable->name, "D");
    // D is a DINT, but only its four bytes are compared, so the unsigned constant serves as well.
    EXPECT_EQ(calls_[1][1].bytes, bytes_of(uint32_t{0x12345678}));
}

TEST_F(ModbusServer, RepliesNeverMixTwoSamples)
{
    // Published before any reader starts, so the first read already finds a sample.
    server_->publish(1, sample_of(0));
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        // The counter wraps from 65535 to 0, which does no harm: the readers compare registers
        // within one reply and never look at the value itself.
        for (uint16_t c = 1; !done; ++c)
            server_->publish(1, sample_of(c));
    });
    std::atomic<int> mixed{0}, failed{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            client c(server_->port());
            uint16_t registers[100];
            for (int i = 0; i < 300; ++i) {
                // The WORDs follow N (1) and D (2) at register 3.
                if (modbus_read_registers(c.context, 3, 100, registers) !=
                    100) {
                    ++failed;
                    continue;
                }
                // All WORDs of a sample are equal, so a register that differs from the first one
                // must come from another sample.
                for (uint16_t value : registers)
                    mixed += value != registers[0];
            }
        });
    for (auto &t : readers)
        t.join();
    // Set after the readers have finished, so samples keep changing during all of their reads; the
    // join before the checks ends the publisher.
    done = true;
    publisher.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(mixed, 0);
}

TEST_F(ModbusServer, StopsPromptlyWithClientsConnected)
{
    server_->publish(1, sample_of(5));
    client a(server_->port()), b(server_->port());
    uint16_t value = 0;
    // A completed read proves that the connection is being served, and not just accepted, when the
    // stop comes.
    ASSERT_EQ(modbus_read_registers(a.context, 3, 1, &value), 1);
    EXPECT_EQ(value, 5);
    const auto before = std::chrono::steady_clock::now();
    server_->stop();
    // Far below the idle time (60 s) the clients would otherwise wait for.
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::seconds(5));
    // The other client is still connected from its own side, but gets an error instead of a value
    // after the stop.
    EXPECT_EQ(modbus_read_registers(b.context, 3, 1, &value), -1);
}

TEST_F(ModbusServer, ATakenPortIsAOneLineReason)
{
    qxhost::modbus_settings settings;
    // The fixture's server already holds this port, so the second constructor must throw.
    settings.port = server_->port();
    try {
        qxhost::modbus_server second({}, settings, {});
        ADD_FAILURE() << "listened twice on one port";
    } catch (const std::runtime_error &e) {
        // Position 0 means the message starts with this text; the system's own reason may follow.
        EXPECT_EQ(
            std::string(e.what()).find("modbus: cannot listen on 127.0.0.1:" +
                                       std::to_string(server_->port())),
            0u)
            << e.what();
    }
    qxhost::modbus_unit one, two;
    // Back to a free port, so that the refusal of two identical units cannot come from the
    // listening.
    settings.port = 0;
    EXPECT_THROW(qxhost::modbus_server({one, two}, settings, {}),
                 std::runtime_error);
}

} // namespace
