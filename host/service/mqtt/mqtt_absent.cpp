// The stand-in of a build without libmosquitto or protobuf: no node.
#include "service/mqtt/mqtt_node.h"

namespace qxhost {

std::unique_ptr<mqtt_node> start_mqtt_node(mqtt_node_settings,
                                           std::vector<mqtt_device>)
{
    return nullptr;
}

bool mqtt_node_available() { return false; }

bool mqtt_tls_available() { return false; }

} // namespace qxhost
