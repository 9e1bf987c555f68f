// The web monitor as a consumer of the service (docs/web.md): one page per
// deliverable over HTTP, fed by a hub client of each, with a token made at
// start that every change needs.
#pragma once

#include "service/service_run.h"

namespace qxhost {

// Makes the server when the service has started; nothing when the web
// monitor is off. Failing to listen or to write the token file throws
// service_error.
consumer_factory web_consumer();

} // namespace qxhost
