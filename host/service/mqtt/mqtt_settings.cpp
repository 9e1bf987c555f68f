/*
 * Fills the node's settings from the options and credentials, making the ids that go into topics
 * fit for them and supplying defaults for an empty node name and client id.
 */
#include "service/mqtt/mqtt_node.h"

#include "net.h"

namespace qxhost {

namespace {

std::string host_name()
{
    char name[256] = {};
    // The fallback keeps the node id filled when the platform gives no host name.
    return plat_net_host_name(name, sizeof name) ? std::string(name)
                                                 : std::string("quabrix");
}

// A Sparkplug id may not hold the topic's separators or wildcards.
std::string topic_safe(std::string id)
{
    for (char &c : id) {
        if (c == '/' || c == '+' || c == '#')
            c = '_';
    }
    return id;
}

} // namespace

mqtt_node_settings settle_mqtt(const mqtt_options &options,
                               const mqtt_credentials &credentials)
{
    mqtt_node_settings settings;
    settings.options = options;
    settings.credentials = credentials;
    settings.name.group = topic_safe(options.group);
    settings.name.node =
        topic_safe(options.node.empty() ? host_name() : options.node);
    // A default id uses the cleaned node name, so node "a/b" gives "quabrix-a_b"; a configured one
    // is taken as written.
    settings.client_id = options.client_id.empty()
                             ? "quabrix-" + settings.name.node
                             : options.client_id;
    return settings;
}

} // namespace qxhost
