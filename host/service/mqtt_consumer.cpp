/*
 * Links each running deliverable to one MQTT node, with a hub client per PLC carrying traffic both
 * ways. Samples travel from the hub's thread through the on_sample callback into the node's offer,
 * tagged with the device's position; writes come back through the function stored in the device
 * and go to that client. check_mqtt tries the settings early with the same helpers the constructor
 * uses later, and the factory builds the node only while MQTT is enabled.
 */
#include "service/mqtt_consumer.h"

#include "service/mqtt/mqtt_node.h"
#include "service/service_log.h"

#include <fstream>

namespace qxhost {

namespace {

constexpr const char *kSource = "mqtt";

// With no file named, default credentials are returned. A read failure is rethrown as
// service_error, the type the other checks here throw.
mqtt_credentials credentials_of(const mqtt_options &options)
{
    if (options.credentials_file.empty())
        return {};
    try {
        return read_mqtt_credentials(options.credentials_file);
    } catch (const std::exception &e) {
        throw service_error(std::string("mqtt: ") + e.what());
    }
}

// TLS files' names are no secret; their contents are only read by
// libmosquitto.
void check_readable(const char *key, const std::string &path)
{
    // An unset path passes; a set one is opened and closed at once, just to prove that it can be.
    if (!path.empty() && !std::ifstream(path, std::ios::binary))
        throw service_error(std::string("mqtt: cannot read the credentials "
                                        "file's ") +
                            key + " " + path);
}

// Turns names into variable indexes and throws at the first name the description lacks. A name
// listed twice ends as one index.
std::set<uint32_t> writable_of(const served_deliverable &settings,
                               const project_description &description)
{
    std::set<uint32_t> writable;
    for (const std::string &name : settings.mqtt_writable) {
        const variable_info *variable = description.find(name);
        if (!variable)
            throw service_error("mqtt: " + settings.name + " has no variable " +
                                name + " to make writable");
        writable.insert(variable->index);
    }
    return writable;
}

// The node and the hub clients it reads through. The clients' callbacks
// end first, so that nothing is offered to a node that is gone; the node
// stops next, so that no write reaches a client that is gone.
class mqtt_service {
public:
    explicit mqtt_service(service &running);
    ~mqtt_service();
    mqtt_service(const mqtt_service &) = delete;
    mqtt_service &operator=(const mqtt_service &) = delete;

private:
    std::vector<std::unique_ptr<hub_client>> clients_;
    std::unique_ptr<mqtt_node> node_;
};

mqtt_service::mqtt_service(service &running)
{
    const service_options &options = running.options();
    std::vector<mqtt_device> devices;
    for (served_plc &served : running.served()) {
        clients_.push_back(served.hub->connect());
        // The reference is to the client object, not to the vector's slot, so the functions below
        // stay valid when clients_ grows and moves its pointers.
        hub_client &client = *clients_.back();
        const project_description &description = served.plc->description();
        size_t watched = 0;
        for (const variable_info &variable : description.variables) {
            try {
                client.watch(variable.name);
                ++watched;
            } catch (const session_error &) {
                // Not watchable: its birth metric stays null.
            }
        }
        mqtt_device device;
        device.name = served.settings.name;
        device.description = &description;
        device.writable = writable_of(served.settings, description);
        device.write = [&client](const std::vector<raw_value> &values) {
            client.write(values);
        };
        device.latest = [&client] { return client.latest(); };
        device.watched = watched;
        devices.push_back(std::move(device));
    }
    node_ =
        start_mqtt_node(settle_mqtt(options.mqtt, credentials_of(options.mqtt)),
                        std::move(devices));
    // Callbacks wait until node_ exists, because each captures it as a raw pointer. Both vectors
    // got one entry per served PLC in the same order, so clients_[2] offers its samples to the
    // device at position 2.
    for (size_t i = 0; i < clients_.size(); ++i) {
        clients_[i]->on_sample([node = node_.get(), i](const shared_sample &s) {
            node->offer(i, s);
        });
    }
}

mqtt_service::~mqtt_service()
{
    // Clearing a callback takes the mutex the hub holds while running callbacks, so an offer under
    // way has returned before node_ is reset.
    for (const std::unique_ptr<hub_client> &client : clients_)
        client->on_sample({});
    node_.reset();
    clients_.clear();
}

} // namespace

void check_mqtt(service_options *options)
{
    if (!options->mqtt.enabled())
        return;
    if (!mqtt_node_available()) {
        service_log(kSource, "this build has no MQTT publisher: serving "
                             "without MQTT");
        // Without a host MQTT counts as off, so the factory below then yields no consumer.
        options->mqtt.host.clear();
        return;
    }
    const mqtt_credentials credentials = credentials_of(options->mqtt);
    if (credentials.tls() && !mqtt_tls_available())
        throw service_error("mqtt: this build has no TLS: the credentials "
                            "file's ca_file, cert_file and key_file cannot "
                            "be used");
    check_readable("ca_file", credentials.ca_file);
    check_readable("cert_file", credentials.cert_file);
    check_readable("key_file", credentials.key_file);
    // Just the throw matters here: the index sets are dropped, and a misspelt name is reported
    // before the node is built.
    for (const served_deliverable &settings : options->deliverables) {
        const project_description description = read_description(
            description_file(options->library_dir, settings.name));
        writable_of(settings, description);
    }
}

consumer_factory mqtt_consumer()
{
    return [](service &running) -> service_consumer {
        if (!running.options().mqtt.enabled())
            return nullptr;
        return std::make_shared<mqtt_service>(running);
    };
}

} // namespace qxhost
