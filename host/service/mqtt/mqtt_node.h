// The service's edge node as the rest of the host sees it: the settings
// with their defaults, the deliverables it publishes, and the running
// node, which takes each sample from a hub's thread without waiting. The
// node itself is mqtt_publisher (libmosquitto, protobuf); a build without
// those has none (mqtt_absent.cpp).
#pragma once

#include "service/mqtt/mqtt_credentials.h"
#include "service/mqtt/sparkplug_topics.h"
#include "service/plc_hub.h"
#include "service/service_options.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qxhost {

// A deliverable as the node sees it.
struct mqtt_device {
    std::string name;
    const project_description *description = nullptr;
    // Variable indexes a DCMD may write.
    std::set<uint32_t> writable;
    std::function<void(const std::vector<raw_value> &)> write;
    std::function<shared_sample()> latest;
    // How many variables its samples hold once the hub watches them all.
    size_t watched = 0;
};

struct mqtt_node_settings {
    mqtt_options options;
    mqtt_credentials credentials;
    // The settled ids (defaults filled in, no topic separators).
    sparkplug::node_name name;
    std::string client_id;
};

// The settings with their defaults: the node id from the host name (or
// "quabrix"), the client id "quabrix-NODE".
mqtt_node_settings settle_mqtt(const mqtt_options &options,
                               const mqtt_credentials &credentials);

class mqtt_node {
public:
    virtual ~mqtt_node() = default;
    // From a hub's thread: hands the deliverable's sample over, never
    // waits.
    virtual void offer(size_t device, const shared_sample &sample) = 0;
};

// Starts the node's thread; throws service_error when the client cannot be
// made. Destroying the node stops it cleanly (DDEATHs, NDEATH).
std::unique_ptr<mqtt_node> start_mqtt_node(mqtt_node_settings settings,
                                           std::vector<mqtt_device> devices);

// Whether this build has the node at all, and whether it speaks TLS.
bool mqtt_node_available();
bool mqtt_tls_available();

} // namespace qxhost
