// The Modbus server as a consumer of the service: one unit per deliverable,
// a hub client of each watching every mapped variable, each sample
// published to the server, and accepted writes handed to the hub as
// one-shot writes of one cycle.
#pragma once

#include "service/service_run.h"

namespace qxhost {

// Reads every deliverable's map (its map file, or the default) from the
// descriptions beside the libraries; throws service_error naming the first
// map that does not fit. Run before anything starts.
void check_modbus_maps(const service_options &options);

// In a build without libmodbus, says so in one line and turns Modbus off.
void drop_modbus_if_absent(service_options *options);

// Makes the server when the service has started; nothing when Modbus is
// off. The server's failure to listen throws service_error.
consumer_factory modbus_consumer();

} // namespace qxhost
