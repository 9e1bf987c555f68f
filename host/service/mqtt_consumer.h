// The MQTT edge node as a consumer of the service: every deliverable a
// Sparkplug device, a hub client of each watching every variable, each
// sample handed to the node's queue, and a DCMD's accepted writes handed to
// the hub as one-shot writes.
#pragma once

#include "service/service_run.h"

namespace qxhost {

// Checks the MQTT settings before anything starts: the credentials file
// reads, TLS is there if it asks for it, every writable name is a
// variable of its deliverable. Throws service_error. In a build without
// MQTT, says so in one line and turns MQTT off.
void check_mqtt(service_options *options);

// Makes the node when the service has started; nothing when MQTT is off.
consumer_factory mqtt_consumer();

} // namespace qxhost
