// The web monitor's HTTP server (cpp-httplib): every request goes to the
// web_api, except each deliverable's event stream, which it serves itself:
// one thread per open stream waits for the newest sample, so a page that
// reads slowly skips samples (and is told how many) while the hub's thread
// and the other pages go on.
#pragma once

#include "service/web/web_api.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Response;
} // namespace httplib

namespace qxhost {

// Streams open at once; the next is refused (503) until one ends.
constexpr int kWebMaxStreams = 16;

class web_server {
public:
    // Listens on address and port (0 picks one); throws service_error with
    // a one-line reason when it cannot.
    web_server(web_api &api, const std::string &address, uint16_t port);
    // Ends every stream and the server.
    ~web_server();
    web_server(const web_server &) = delete;
    web_server &operator=(const web_server &) = delete;

    uint16_t port() const { return port_; }
    int open_streams() const { return streams_.load(); }

private:
    void route();
    void serve_events(web_plc &plc, httplib::Response &response);

    web_api &api_;
    std::unique_ptr<httplib::Server> server_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> streams_{0};
    std::thread thread_;
};

} // namespace qxhost
