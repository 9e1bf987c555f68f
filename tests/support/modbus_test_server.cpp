// qx_modbus_test_server: the Modbus server over real project descriptions,
// fed with synthetic samples, for the tests with real clients. Every value
// of a sample is derived from one counter (see synthetic_value), so a
// client can tell whether a reply mixes two samples. Accepted writes are
// printed to standard output, the server's log to standard error. Runs
// until standard input ends.
#include "load/deliverable.h"
#include "service/modbus/modbus_map_file.h"
#include "service/modbus/modbus_server.h"
#include "values/value_bytes.h"

#include <CLI/CLI.hpp>
#include <quabrix.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using qxhost::text::bytes_of;

struct options {
    std::string library_dir;
    std::vector<std::string> units;
    std::vector<std::string> maps;
    qxhost::modbus_settings settings;
    uint32_t start = 1;
    uint32_t period_ms = 0;
    bool no_samples = false;
    bool refuse_writes = false;
};

// The value of a variable in the sample of counter c (index: the
// variable's index, so that BOOLs differ from each other).
std::vector<uint8_t> synthetic_value(const qxhost::variable_info &variable,
                                     uint32_t c)
{
    // Widened to a signed type first, so that the negations below give negative numbers instead of
    // unsigned wraparound.
    const auto s = static_cast<int64_t>(c);
    // The type code also carries the access kind; the remainder leaves the base type, so direct
    // and other variables of one type share a case.
    switch (variable.type_code % 20) {
    case QX_BOOL:
        // With c = 1, the variable at index 4 is 1 and the one at index 5 is 0; both flip with the
        // next sample.
        return {static_cast<uint8_t>((c + variable.index) % 2)};
    case QX_SINT:
        // Stays between 0 and -99, so it fits the type: c = 250 gives -50.
        return bytes_of(static_cast<int8_t>(-(s % 100)));
    case QX_INT:
        return bytes_of(static_cast<int16_t>(-(s % 30000)));
    case QX_DINT:
        return bytes_of(static_cast<int32_t>(-s * 1000));
    case QX_LINT:
        return bytes_of(static_cast<int64_t>(-s * 1000000000000));
    case QX_USINT:
    case QX_BYTE:
        return bytes_of(static_cast<uint8_t>(c % 256));
    case QX_UINT:
    case QX_WORD:
        return bytes_of(static_cast<uint16_t>(c % 65536));
    case QX_UDINT:
    case QX_DWORD:
        // Unsigned arithmetic wraps at 2^32: c = 42950 gives 4295000000 - 4294967296 = 32704. A
        // client must compute its expected value the same way.
        return bytes_of(static_cast<uint32_t>(c * 100000u));
    case QX_ULINT:
    case QX_LWORD:
        // The shift binds tighter than the OR, so the counter appears twice: c = 1 gives
        // 0x0000010000000001. Halves taken from two samples would disagree.
        return bytes_of(uint64_t{c} << 40 | c);
    case QX_REAL:
        // The half is exact in a float only while c is below 2^23 (8388608); from there on it is
        // rounded away.
        return bytes_of(static_cast<float>(c) + 0.5f);
    case QX_LREAL:
        return bytes_of(static_cast<double>(c) + 0.25);
    default: // the time family
        return bytes_of(IEC_TIME{static_cast<int32_t>(c), 250000000});
    }
}

// Adds one name and one raw value per map entry, so the same position in both vectors means the
// same variable. The tick is the counter itself.
qxhost::debug_sample synthetic_sample(const qxhost::modbus_map &map, uint32_t c)
{
    qxhost::debug_sample sample;
    sample.tick = c;
    for (const qxhost::modbus_entry &entry : map.entries()) {
        sample.values.push_back({entry.variable->name, ""});
        sample.raw.push_back(
            {entry.variable->type_code, synthetic_value(*entry.variable, c)});
    }
    return sample;
}

void print_writes(uint8_t unit,
                  const std::vector<qxhost::modbus_written_value> &values)
{
    for (const auto &value : values) {
        std::string line = "write unit " + std::to_string(unit) + " " +
                           value.variable->name + " bytes";
        // Room for a space, two hex digits and the terminating null.
        char hex[4];
        for (uint8_t byte : value.bytes) {
            std::snprintf(hex, sizeof hex, " %02x", byte);
            line += hex;
        }
        std::printf("%s\n", line.c_str());
    }
    // Output to a pipe is buffered in blocks; without the flush a test reading it could wait for a
    // line already printed.
    std::fflush(stdout);
}

// The first matching --map wins. Comparing with the "=" included keeps a unit named "pump" from
// taking the file given for "pump2".
std::string map_file_of(const options &opt, const std::string &name)
{
    for (const std::string &given : opt.maps)
        if (given.starts_with(name + "="))
            return given.substr(name.size() + 1);
    return "";
}

int run(const options &opt)
{
    // Each description has its own heap allocation, so it stays at one address while the vector
    // grows. The maps are built from it and their entries point to variables. Declared before the
    // server, it is also destroyed after it.
    std::vector<std::unique_ptr<qxhost::project_description>> descriptions;
    std::vector<qxhost::modbus_unit> units;
    for (const std::string &name : opt.units) {
        descriptions.push_back(std::make_unique<qxhost::project_description>(
            qxhost::read_description(
                qxhost::description_file(opt.library_dir, name))));
        const auto &description = *descriptions.back();
        qxhost::modbus_unit unit;
        // Units are numbered from 1 in the order of the --unit options; publish below relies on
        // the same numbering.
        unit.id = static_cast<uint8_t>(units.size() + 1);
        unit.name = name;
        const std::string file = map_file_of(opt, name);
        unit.map = file.empty()
                       ? qxhost::default_modbus_map(description)
                       : qxhost::read_modbus_map_file(file, description);
        const bool refuse = opt.refuse_writes;
        // The id and the flag are captured by value because unit is moved into the vector below
        // and the callback runs later. Throwing is how the callback turns a write down.
        unit.write = [id = unit.id, refuse](const auto &values) {
            if (refuse)
                throw std::runtime_error("writes refused by the test");
            print_writes(id, values);
        };
        units.push_back(std::move(unit));
    }
    // Kept in unit order, so maps[i] belongs to unit i + 1.
    std::vector<qxhost::modbus_map> maps;
    for (const auto &unit : units)
        maps.push_back(unit.map);
    qxhost::modbus_server server(units, opt.settings, [](const std::string &l) {
        std::fprintf(stderr, "%s\n", l.c_str());
    });
    // One call gives every unit a sample of the same counter, one unit after the other.
    auto publish = [&](uint32_t c) {
        for (size_t i = 0; i < maps.size(); ++i)
            server.publish(static_cast<uint8_t>(i + 1),
                           synthetic_sample(maps[i], c));
    };
    // The first sample is there before a client can know the port.
    if (!opt.no_samples)
        publish(opt.start);
    // Prints the port the server reports, not the one asked for: with port 0 the system picks a
    // free one, and this line is how a test learns it.
    std::fprintf(stderr, "modbus: listening on %s:%u\n",
                 opt.settings.address.c_str(), server.port());
    std::fflush(stderr);

    std::atomic<bool> done{false};
    std::thread publisher([&] {
        // Counts on from the sample already published. With no samples wanted or a period of 0 the
        // loop body never runs and the thread ends at once.
        for (uint32_t c = opt.start + 1;
             !done && !opt.no_samples && opt.period_ms != 0; ++c) {
            // The flag is not looked at again after the sleep, so one more sample may be published
            // after done is set, and the join may take up to a period.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(opt.period_ms));
            publish(c);
        }
    });
    std::string line;
    // Lines read are dropped; only the end of input matters, so a test stops the server by closing
    // its pipe.
    while (std::getline(std::cin, line)) {
    }
    done = true;
    // Joined before the server stops, so that no sample is published to a stopped server.
    publisher.join();
    server.stop();
    std::fprintf(stderr, "modbus: stopped\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Modbus server over synthetic samples, for the tests"};
    options opt;
    // Set before parsing, so it holds unless --port is given.
    opt.settings.port = 0;
    app.add_option("-L,--lib-dir", opt.library_dir)->required();
    app.add_option("--unit", opt.units, "Deliverable of unit 1, 2, ...")
        ->required();
    app.add_option("--map", opt.maps, "NAME=FILE: the map file of a unit");
    app.add_option("--port", opt.settings.port);
    app.add_option("--max-clients", opt.settings.max_clients);
    app.add_option("--idle-timeout", opt.settings.idle_timeout_s);
    app.add_option("--start", opt.start, "Counter of the first sample");
    app.add_option("--period-ms", opt.period_ms,
                   "A new sample this often (0: only the first)");
    app.add_flag("--no-samples", opt.no_samples);
    app.add_flag("--refuse-writes", opt.refuse_writes);
    // On a bad option or a request for help this macro prints the message and returns from main.
    CLI11_PARSE(app, argc, argv);
    try {
        return run(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qx_modbus_test_server: %s\n", e.what());
        return 1;
    }
}
