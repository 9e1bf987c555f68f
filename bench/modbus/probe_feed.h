// The probe's samples published into a Modbus server as the service does:
// a host thread takes every sample of the running probe and publishes it.
#pragma once

#include "debug/debug_session.h"
#include "service/modbus/modbus_server.h"

#include <atomic>
#include <memory>
#include <thread>

namespace bench {

class probe_feed {
public:
    // Watches every variable of the probe and starts publishing them as
    // unit_id.
    probe_feed(qxhost::deliverable &probe, qxhost::modbus_server &server,
               uint8_t unit_id);
    ~probe_feed();
    probe_feed(const probe_feed &) = delete;
    probe_feed &operator=(const probe_feed &) = delete;

    // Ends after the sample in progress; the probe keeps running.
    void stop();
    uint64_t published() const { return published_; }

private:
    qxhost::debug_session session_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> published_{0};
    std::thread thread_;
};

} // namespace bench
