// The host as a service: every deliverable of the options loaded, each in
// its own locked folder with its hub, started, run until SIGTERM or Ctrl-C
// and stopped with its final cycle and retain save. Each deliverable's
// message log is copied into the service log as it comes.
//
// A consumer (a server of the PLCs' data) is made once the service has
// started and ends before it stops: it connects hub clients to the hubs of
// served() and drops them when it is destroyed.
#pragma once

#include "debug/log_reader.h"
#include "load/deliverable.h"
#include "service/plc_hub.h"
#include "service/service_options.h"
#include "service/state_folder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qxhost {

// One deliverable of a running service.
struct served_plc {
    served_deliverable settings;
    std::unique_ptr<state_folder> folder;
    std::unique_ptr<deliverable> plc;
    std::unique_ptr<plc_hub> hub;
    std::unique_ptr<log_reader> log;
};

class service {
public:
    // Loads every deliverable, then makes and locks each one's folder;
    // throws service_error (or std::runtime_error from loading), and then
    // nothing runs and no lock is held.
    explicit service(const service_options &options);
    // Stops what still runs.
    ~service();
    service(const service &) = delete;
    service &operator=(const service &) = delete;

    // Starts each PLC in its folder; throws service_error when one does not
    // start (the others are stopped again).
    void start();
    // Copies the log records added since the last look into the service
    // log.
    void forward_logs();
    // Stops each PLC, logging each, and copies their last log records.
    void stop();

    const service_options &options() const { return options_; }
    std::vector<served_plc> &served() { return served_; }

private:
    service_options options_;
    std::vector<served_plc> served_;
    bool started_ = false;
};

// Something that serves the PLCs' data while the service runs; it lives
// from after start() to before stop().
using service_consumer = std::shared_ptr<void>;
using consumer_factory = std::function<service_consumer(service &)>;

// The whole life of a service: sets up, starts, makes the consumers, waits
// for SIGTERM or Ctrl-C (a hang-up does not stop it), stops. Returns the
// exit code: 0 after a stop, 1 when it could not be set up or started (one
// line in the log).
int run_service(const service_options &options,
                const std::vector<consumer_factory> &consumers = {});

} // namespace qxhost
