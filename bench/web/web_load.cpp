/*
 * Runs orvanta2 behind a web server on loopback and reads its event stream with one thread per
 * client. Each thread fills its own reading, and a shared stop flag ends them all.
 */
#include "web_load.h"

#include <httplib.h>

#include <cstring>

namespace bench {

// The tick is set and the variables are watched before the hub starts. The server comes last, once
// all it serves exists.
web_load::web_load(const std::string &library_dir, int64_t tick_ns)
    : plc_(qxhost::deliverable::load(library_dir, "orvanta2"))
{
    *plc_->api().common_ticktime__ = static_cast<unsigned long long>(tick_ns);
    hub_ = std::make_unique<qxhost::plc_hub>(*plc_);
    web_ = std::make_unique<qxhost::web_plc>("orvanta2", *hub_);
    for (const qxhost::variable_info &variable : plc_->description().variables)
        web_->client().watch(variable.name);
    if (!hub_->start())
        throw std::runtime_error("orvanta2 does not start");
    qxhost::web_access access;
    access.token = std::string(64, 'b');
    api_ = std::make_unique<qxhost::web_api>(
        std::vector<qxhost::web_plc *>{web_.get()}, access);
    // Port 0 lets the system choose a free port; read_stream asks the server for it.
    server_ = std::make_unique<qxhost::web_server>(*api_, "127.0.0.1", 0);
}

// Clients go first because their threads use the server; the rest follows in reverse order of
// construction, each before what it refers to.
web_load::~web_load()
{
    stop_clients();
    server_.reset();
    api_.reset();
    web_.reset();
    hub_->stop();
}

void web_load::start_clients(int count)
{
    stopping_ = false;
    // Sized before any thread starts, as the threads keep pointers to the elements.
    readings_.assign(static_cast<size_t>(count), {});
    for (int i = 0; i < count; ++i)
        clients_.emplace_back(
            [this, i] { read_stream(&readings_[static_cast<size_t>(i)]); });
}

// A client notices the flag only when data arrives, so the join can wait for the next piece. A
// second call finds no threads and returns the same readings.
std::vector<stream_reading> web_load::stop_clients()
{
    stopping_ = true;
    for (std::thread &client : clients_)
        client.join();
    clients_.clear();
    return readings_;
}

namespace {

uint64_t number_after(const std::string &text, size_t from, const char *key)
{
    const size_t at = text.find(key, from);
    return at == std::string::npos
               ? 0
               : std::strtoull(text.c_str() + at + std::strlen(key), nullptr,
                               10);
}

} // namespace

// Counts whole events only: a sample's "missed" and "number" are read
// from each one.
void web_load::read_stream(stream_reading *reading)
{
    httplib::Client client("127.0.0.1", server_->port());
    std::string pending;
    uint64_t last_number = 0;
    // Data arrives in arbitrary pieces, so an unfinished event stays in pending until its blank
    // line comes.
    client.Get("/api/plc/orvanta2/events", [&](const char *data, size_t size) {
        reading->bytes += size;
        pending.append(data, size);
        size_t end;
        while ((end = pending.find("\n\n")) != std::string::npos) {
            if (pending.rfind("event: sample", 0) == 0) {
                ++reading->samples;
                // Assigned, not added: the last sample's figure stands.
                reading->missed = number_after(pending, 0, "\"missed\":");
                const uint64_t number = number_after(pending, 0, "\"number\":");
                // Number 10 after 7 adds 2; the first sample has nothing to compare with.
                if (last_number && number != last_number + 1)
                    reading->gaps += number - last_number - 1;
                last_number = number;
            }
            pending.erase(0, end + 2);
        }
        return !stopping_.load();
    });
}

} // namespace bench
