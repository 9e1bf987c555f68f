/*
 * Shares one debug session among many clients by keeping, per client id, what it watches and
 * forces, and passing on to the session just the changes that matter to the union. Edits look the
 * variable up first, then work under mutex_. Samples run the other way: the hub's thread takes
 * them from the session, stores the newest and calls the callbacks. Locks are taken in the order
 * callbacks_mutex_, then mutex_ or latest_mutex_.
 */
#include "service/plc_hub.h"

#include "load/variable_lookup.h"
#include "values/variable_value.h"

namespace qxhost {

// hub_client: each call is the hub's, for this client.

hub_client::~hub_client() { hub_.disconnect(id_); }

void hub_client::watch(const std::string &name) { hub_.watch(id_, name); }

void hub_client::unwatch(const std::string &name) { hub_.unwatch(id_, name); }

void hub_client::force(const std::string &name, const std::string &value)
{
    hub_.force(id_, {{name, value}});
}

void hub_client::force(
    const std::vector<std::pair<std::string, std::string>> &values)
{
    hub_.force(id_, values);
}

void hub_client::release(const std::string &name) { hub_.release(id_, name); }

void hub_client::release_all() { hub_.release_all(id_); }

void hub_client::write(const std::string &name, const std::string &value)
{
    // Writes skip mutex_ and the client maps, since a write has no owner and nothing to release
    // later.
    hub_.session_.write(name, value);
}

void hub_client::write(
    const std::vector<std::pair<std::string, std::string>> &values)
{
    hub_.session_.write(values);
}

void hub_client::write(const std::vector<raw_value> &values)
{
    hub_.session_.write(values);
}

std::vector<watch_entry> hub_client::watch_list() const
{
    return hub_.watch_list(id_);
}

void hub_client::on_sample(sample_callback callback)
{
    hub_.set_callback(id_, std::move(callback));
}

shared_sample hub_client::latest() const { return hub_.latest(); }

const project_description &hub_client::description() const
{
    return hub_.description();
}

// plc_hub

plc_hub::plc_hub(deliverable &plc) : plc_(plc), session_(plc) {}

plc_hub::~plc_hub() { stop(); }

bool plc_hub::start()
{
    if (!plc_.start())
        return false;
    // Cleared again so that a hub that was stopped can publish after a new start.
    stopping_.store(false);
    session_.apply();
    thread_ = std::thread([this] { fetch_samples(); });
    return true;
}

// A second call, such as the destructor's after an explicit stop, finds no joinable thread and
// returns. Must not be called from a sample callback, as the hub's thread would then join itself.
void plc_hub::stop()
{
    if (!thread_.joinable())
        return;
    // The flag is set before the session closes, so that whatever sample the close wakes the
    // thread with is already skipped. The join comes last because fetch_samples ends only when
    // next_sample returns nothing.
    stopping_.store(true);
    session_.close();
    plc_.stop();
    thread_.join();
}

std::unique_ptr<hub_client> plc_hub::connect()
{
    std::lock_guard lock(mutex_);
    const uint64_t id = next_id_++;
    // Creates the empty state that every later clients_.at(id) relies on.
    clients_[id];
    return std::unique_ptr<hub_client>(new hub_client(*this, id));
}

shared_sample plc_hub::latest() const
{
    std::lock_guard lock(latest_mutex_);
    return latest_;
}

void plc_hub::fetch_samples()
{
    while (std::optional<debug_sample> sample = session_.next_sample()) {
        // The stop's wake-up and the final cycle are no news for anyone.
        if (stopping_.load())
            continue;
        publish(std::move(*sample));
    }
}

void plc_hub::publish(debug_sample sample)
{
    const shared_sample shared =
        std::make_shared<const debug_sample>(std::move(sample));
    {
        // The lock ends with this block, before the callbacks run, so a callback can call latest()
        // and gets this sample or a newer one.
        std::lock_guard lock(latest_mutex_);
        latest_ = shared;
    }
    published_.fetch_add(1);
    std::lock_guard lock(callbacks_mutex_);
    for (const auto &[id, callback] : callbacks_)
        callback(shared);
}

// Throws session_error for a name that cannot be watched, before its callers lock or change
// anything. The reference points into the PLC's description, which is why the client maps can keep
// its address.
const variable_info &plc_hub::variable_of(const std::string &name) const
{
    return watchable_variable<session_error>(plc_.description(), name);
}

bool plc_hub::wanted_by_anyone(uint32_t index) const
{
    for (const auto &[id, client] : clients_) {
        if (client.watched.count(index))
            return true;
    }
    return false;
}

// Call with mutex_ held and after the client's own entry is gone; otherwise that entry would still
// count as a want.
void plc_hub::drop_if_unwanted(const variable_info &variable)
{
    if (!wanted_by_anyone(variable.index))
        session_.unwatch(variable.name);
}

// Needs mutex_ held and id to be the current owner, as it clears the owner entry unasked. The
// watch stays.
void plc_hub::release_locked(uint64_t id, const variable_info &variable)
{
    clients_.at(id).forced.erase(variable.index);
    force_owner_.erase(variable.index);
    session_.release(variable.name);
}

void plc_hub::watch(uint64_t id, const std::string &name)
{
    const variable_info &variable = variable_of(name);
    std::lock_guard lock(mutex_);
    // The session hears of the first watcher only: with two clients on one variable it gets one
    // watch, and one unwatch when the second leaves.
    if (!wanted_by_anyone(variable.index))
        session_.watch(variable.name);
    clients_.at(id).watched.emplace(variable.index, &variable);
}

void plc_hub::unwatch(uint64_t id, const std::string &name)
{
    const variable_info &variable = variable_of(name);
    std::lock_guard lock(mutex_);
    client_state &client = clients_.at(id);
    if (!client.watched.count(variable.index))
        throw session_error(variable.name + " is not watched");
    // The force goes before the watch, keeping the rule that each forced variable is also in the
    // client's watched map; release_all depends on it.
    if (client.forced.count(variable.index))
        release_locked(id, variable);
    client.watched.erase(variable.index);
    drop_if_unwanted(variable);
}

void plc_hub::force(
    uint64_t id, const std::vector<std::pair<std::string, std::string>> &values)
{
    // All values are parsed before the lock, so one bad entry throws with nothing changed. The
    // text kept for display is the parsed value formatted anew, not the caller's spelling.
    std::vector<std::pair<const variable_info *, std::string>> forced;
    for (const auto &[name, value] : values) {
        const variable_info &variable = variable_of(name);
        forced.emplace_back(
            &variable,
            format_value(variable.type_code,
                         parse_variable_value<session_error>(variable, value)));
    }
    std::lock_guard lock(mutex_);
    session_.force(values);
    client_state &client = clients_.at(id);
    for (const auto &[variable, shown] : forced) {
        // The last to force takes over. If client 1 forces a variable and client 2 then does,
        // client 1 loses its entry but keeps watching, its release throws, and client 2's release
        // ends the force.
        const auto owner = force_owner_.find(variable->index);
        if (owner != force_owner_.end() && owner->second != id)
            clients_.at(owner->second).forced.erase(variable->index);
        force_owner_[variable->index] = id;
        client.forced[variable->index] = shown;
        client.watched.emplace(variable->index, variable);
    }
}

void plc_hub::release(uint64_t id, const std::string &name)
{
    const variable_info &variable = variable_of(name);
    std::lock_guard lock(mutex_);
    if (!clients_.at(id).forced.count(variable.index))
        throw session_error(variable.name + " is not forced by this client");
    release_locked(id, variable);
}

void plc_hub::release_all(uint64_t id)
{
    std::lock_guard lock(mutex_);
    client_state &client = clients_.at(id);
    // release_locked erases the entry, so the loop takes the first one afresh each time instead of
    // holding an iterator.
    while (!client.forced.empty())
        release_locked(id, *client.watched.at(client.forced.begin()->first));
}

std::vector<watch_entry> plc_hub::watch_list(uint64_t id) const
{
    std::lock_guard lock(mutex_);
    const client_state &client = clients_.at(id);
    std::vector<watch_entry> list;
    for (const auto &[index, variable] : client.watched) {
        const auto forced = client.forced.find(index);
        list.push_back({variable->name,
                        forced == client.forced.end() ? "" : forced->second});
    }
    return list;
}

void plc_hub::set_callback(uint64_t id, sample_callback callback)
{
    std::lock_guard lock(callbacks_mutex_);
    if (callback)
        callbacks_[id] = std::move(callback);
    else
        callbacks_.erase(id);
}

void plc_hub::disconnect(uint64_t id)
{
    // Done first and without mutex_: a running callback may be waiting for mutex_, and this call
    // waits for that callback. release_all also locks mutex_ itself, so the lock below must come
    // after it.
    set_callback(id, nullptr);
    release_all(id);
    std::lock_guard lock(mutex_);
    // The list is moved out and the client erased before the check, so that its own watches no
    // longer keep a variable in the session.
    std::map<uint32_t, const variable_info *> watched =
        std::move(clients_.at(id).watched);
    clients_.erase(id);
    for (const auto &[index, variable] : watched)
        drop_if_unwanted(*variable);
}

} // namespace qxhost
