// One running deliverable shared by several consumers (the service's log,
// a Modbus server, ...): the hub owns the one debug session, fetches every
// sample on a thread of its own and publishes it whole, and merges what its
// clients want into the session.
//
// Each consumer holds a hub_client with its own watch list and forces. The
// session watches the union of all clients' watches; a variable forced by
// several clients holds the value of the one that forced it last, and only
// that client's release (or its end) releases it. Writes go straight to the
// session (see debug_session.h).
#pragma once

#include "debug/debug_session.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qxhost {

class plc_hub;

using shared_sample = std::shared_ptr<const debug_sample>;
// Called on the hub's thread with each new sample: keep it short, and never
// destroy the client from inside it.
using sample_callback = std::function<void(const shared_sample &)>;

// One consumer's handle. Edits throw session_error with a one-line reason
// and then change nothing. Destroying it releases its forces, drops its
// watches and ends its callback; destroy every client before its hub.
class hub_client {
public:
    ~hub_client();
    hub_client(const hub_client &) = delete;
    hub_client &operator=(const hub_client &) = delete;

    void watch(const std::string &name);
    // Ends this client's watching and forcing of the variable.
    void unwatch(const std::string &name);
    void force(const std::string &name, const std::string &value);
    // All or none.
    void force(const std::vector<std::pair<std::string, std::string>> &values);
    // Releases this client's own force only; the variable stays watched.
    void release(const std::string &name);
    void release_all();
    void write(const std::string &name, const std::string &value);
    void write(const std::vector<std::pair<std::string, std::string>> &values);
    void write(const std::vector<raw_value> &values);
    // This client's own watches and forces, in index order.
    std::vector<watch_entry> watch_list() const;

    // Replaces this client's callback (an empty one ends it).
    void on_sample(sample_callback callback);
    shared_sample latest() const;
    const project_description &description() const;

private:
    friend class plc_hub;
    hub_client(plc_hub &hub, uint64_t id) : hub_(hub), id_(id) {}

    plc_hub &hub_;
    uint64_t id_;
};

class plc_hub {
public:
    // plc is loaded and not running; it outlives the hub.
    explicit plc_hub(deliverable &plc);
    // Stops the PLC if the hub started it.
    ~plc_hub();
    plc_hub(const plc_hub &) = delete;
    plc_hub &operator=(const plc_hub &) = delete;

    // Starts the PLC (its retain files go to the folder current now), hands
    // it the clients' watch list and starts fetching samples. False when
    // startPLC fails.
    bool start();
    // Stops the PLC (its final cycle and retain save) and the sample
    // thread; nothing is published afterwards.
    void stop();
    bool running() const { return thread_.joinable(); }

    std::unique_ptr<hub_client> connect();

    // The newest sample (null before the first); each one whole, from one
    // cycle.
    shared_sample latest() const;
    uint64_t samples_published() const { return published_.load(); }
    deliverable &plc() { return plc_; }
    const project_description &description() const
    {
        return plc_.description();
    }

private:
    friend class hub_client;

    struct client_state {
        std::map<uint32_t, const variable_info *> watched;
        // Forces this client set and still owns: the value as shown.
        std::map<uint32_t, std::string> forced;
    };

    const variable_info &variable_of(const std::string &name) const;
    bool wanted_by_anyone(uint32_t index) const;
    void drop_if_unwanted(const variable_info &variable);
    void release_locked(uint64_t id, const variable_info &variable);

    void watch(uint64_t id, const std::string &name);
    void unwatch(uint64_t id, const std::string &name);
    void force(uint64_t id,
               const std::vector<std::pair<std::string, std::string>> &values);
    void release(uint64_t id, const std::string &name);
    void release_all(uint64_t id);
    std::vector<watch_entry> watch_list(uint64_t id) const;
    void set_callback(uint64_t id, sample_callback callback);
    void disconnect(uint64_t id);

    void fetch_samples();
    void publish(debug_sample sample);

    deliverable &plc_;
    debug_session session_;
    // The clients' lists and the force owners; session edits happen under it.
    mutable std::mutex mutex_;
    std::map<uint64_t, client_state> clients_;
    std::map<uint32_t, uint64_t> force_owner_;
    uint64_t next_id_ = 1;
    // Callbacks, held while they run so that a client's end waits for its
    // callback to return. A callback may edit (take mutex_); nothing takes
    // this one while holding mutex_.
    std::mutex callbacks_mutex_;
    std::map<uint64_t, sample_callback> callbacks_;
    mutable std::mutex latest_mutex_;
    shared_sample latest_;
    std::atomic<uint64_t> published_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace qxhost
