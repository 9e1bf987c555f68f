/*
 * Puts one Modbus server in front of the served deliverables, giving each deliverable a unit and a
 * hub client of its own. Samples run from the client's callback into the server under the unit's
 * id; accepted writes run back through the unit's write function into the same client. Callbacks
 * are attached only once the server exists, because they hold a bare pointer to it. The check made
 * before the start and the running service settle maps through the same function, so both apply
 * the same rules.
 */
#include "service/modbus_consumer.h"

#include "service/modbus/modbus_map_file.h"
#include "service/modbus/modbus_server.h"
#include "service/service_log.h"

namespace qxhost {

namespace {

constexpr const char *kSource = "modbus";

// An empty map setting selects the default map built from the description. Whatever goes wrong is
// rethrown with the deliverable's name in front, so that one bad map among several can be found.
modbus_map map_of(const served_deliverable &settings,
                  const project_description &description)
{
    try {
        return settings.map.empty()
                   ? default_modbus_map(description)
                   : read_modbus_map_file(settings.map, description);
    } catch (const std::exception &e) {
        throw service_error(settings.name + ": " + e.what());
    }
}

std::vector<raw_value> as_raw(const std::vector<modbus_written_value> &values)
{
    std::vector<raw_value> raw;
    for (const modbus_written_value &value : values)
        raw.push_back({value.variable, value.bytes});
    return raw;
}

modbus_settings settings_of(const modbus_options &options)
{
    modbus_settings settings;
    settings.address = options.address;
    settings.port = options.port;
    settings.max_clients = static_cast<int>(options.max_clients);
    settings.idle_timeout_s = static_cast<int>(options.idle_timeout_s);
    return settings;
}

// The server's lines and reasons begin with "modbus: ", which the service
// log already shows as their source.
std::string without_source(const std::string &text)
{
    // The prefix counts only at position 0: "modbus: port in use" becomes "port in use", and text
    // without it comes back unchanged.
    const std::string prefix = std::string(kSource) + ": ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// Judges the text alone and resolves no name. The answer only decides whether announce() adds its
// note.
bool loopback(const std::string &address)
{
    return address == "127.0.0.1" || address.rfind("127.", 0) == 0;
}

// The server and the hub clients it reads through. The server stops
// first, so no write reaches a client that is gone; the clients end their
// sample callbacks before the server they publish to is destroyed.
class modbus_service {
public:
    explicit modbus_service(service &running);
    ~modbus_service();
    modbus_service(const modbus_service &) = delete;
    modbus_service &operator=(const modbus_service &) = delete;

private:
    modbus_unit unit_of(served_plc &served, hub_client &client);
    void announce(const service &running) const;

    // In the order of running.served(), so clients_[i] belongs to units[i] in the constructor.
    // Held by pointer because each unit's write function keeps a reference to its client, which
    // must stay valid while the vector grows.
    std::vector<std::unique_ptr<hub_client>> clients_;
    std::unique_ptr<modbus_server> server_;
};

modbus_service::modbus_service(service &running)
{
    std::vector<modbus_unit> units;
    for (served_plc &served : running.served()) {
        clients_.push_back(served.hub->connect());
        units.push_back(unit_of(served, *clients_.back()));
    }
    try {
        // units is not moved in, since the loop below still reads the ids.
        server_ = std::make_unique<modbus_server>(
            units, settings_of(running.options().modbus),
            [](const std::string &line) {
                service_log(kSource, "%s", without_source(line).c_str());
            });
    } catch (const std::exception &e) {
        // Stripping the prefix and adding it again leaves it there exactly once, whether or not
        // the server's message had it.
        throw service_error("modbus: " + without_source(e.what()));
    }
    for (size_t i = 0; i < clients_.size(); ++i) {
        const uint8_t id = units[i].id;
        // The id is captured by value because units ends with the constructor.
        clients_[i]->on_sample(
            [server = server_.get(), id](const shared_sample &sample) {
                server->publish(id, *sample);
            });
    }
    announce(running);
}

modbus_service::~modbus_service()
{
    server_->stop();
    // Cleared by hand: left to member destruction, server_ would go first, being declared last,
    // while the clients could still publish to it.
    clients_.clear();
}

modbus_unit modbus_service::unit_of(served_plc &served, hub_client &client)
{
    modbus_unit unit;
    unit.id = static_cast<uint8_t>(served.settings.unit);
    unit.name = served.settings.name;
    unit.map = map_of(served.settings, served.plc->description());
    // Watching each mapped variable brings it into this client's samples; one that a sample lacks
    // would read as 0.
    for (const modbus_entry &entry : unit.map.entries())
        client.watch(entry.variable->name);
    unit.write = [&client](const std::vector<modbus_written_value> &values) {
        client.write(as_raw(values));
    };
    return unit;
}

void modbus_service::announce(const service &running) const
{
    const modbus_options &options = running.options().modbus;
    service_log(kSource, "listening on %s:%u%s", options.address.c_str(),
                server_->port(),
                loopback(options.address)
                    ? ""
                    : " (not loopback: reachable from other machines)");
}

} // namespace

void check_modbus_maps(const service_options &options)
{
    if (!options.modbus.enabled)
        return;
    for (const served_deliverable &settings : options.deliverables) {
        const project_description description = read_description(
            description_file(options.library_dir, settings.name));
        // The map itself is thrown away; only the exception matters here.
        map_of(settings, description);
    }
}

void drop_modbus_if_absent(service_options *options)
{
    if (!options->modbus.enabled || modbus_server_available())
        return;
    service_log(kSource, "this build has no Modbus server: serving without "
                         "Modbus");
    options->modbus.enabled = false;
}

consumer_factory modbus_consumer()
{
    return [](service &running) -> service_consumer {
        // Looked at when the factory is called, not when it is made; a null consumer stands for
        // Modbus being off.
        if (!running.options().modbus.enabled)
            return nullptr;
        return std::make_shared<modbus_service>(running);
    };
}

} // namespace qxhost
