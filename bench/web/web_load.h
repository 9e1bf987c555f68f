// orvanta2 running with every variable watched by the web monitor, its
// server on loopback and clients reading its event stream in threads of
// their own: what the web benchmark measures, and what it puts beside the
// probe.
#pragma once

#include "load/deliverable.h"
#include "service/plc_hub.h"
#include "service/web/web_server.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// What one client has read.
struct stream_reading {
    uint64_t samples = 0;
    uint64_t bytes = 0;
    // The last "missed" the server sent, and the sample numbers' gaps as
    // the client saw them (both 0 for a client that keeps up).
    uint64_t missed = 0;
    uint64_t gaps = 0;
};

class web_load {
public:
    // Loads and starts orvanta2 at tick_ns with the web server; no clients
    // yet.
    web_load(const std::string &library_dir, int64_t tick_ns);
    ~web_load();
    web_load(const web_load &) = delete;
    web_load &operator=(const web_load &) = delete;

    // Starts count clients reading the stream as fast as it comes.
    void start_clients(int count);
    // Ends the clients; what each read.
    std::vector<stream_reading> stop_clients();
    uint64_t published() const { return hub_->samples_published(); }

private:
    void read_stream(stream_reading *reading);

    std::unique_ptr<qxhost::deliverable> plc_;
    std::unique_ptr<qxhost::plc_hub> hub_;
    std::unique_ptr<qxhost::web_plc> web_;
    std::unique_ptr<qxhost::web_api> api_;
    std::unique_ptr<qxhost::web_server> server_;
    std::atomic<bool> stopping_{false};
    std::vector<stream_reading> readings_;
    std::vector<std::thread> clients_;
};

} // namespace bench
