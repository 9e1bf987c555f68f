/*
 * Accepts Modbus TCP clients and gives each one its own thread, while the host publishes fresh
 * register images from outside. The constructor validates its input, opens the listening socket
 * and starts the acceptor thread last. That thread adds, reaps and finally joins the clients, so
 * the code here changes the client list without a lock. Images are shared with the client threads
 * through a pointer swapped under the unit's mutex. Stopping sets a flag that the acceptor notices
 * after at most about one poll.
 */
#include "service/modbus/modbus_server.h"

#include "service/modbus/modbus_server_state.h"

#include <modbus/modbus.h>
#include <net.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

namespace qxhost {

bool modbus_server_available() { return true; }

namespace {

// Bounds how long the acceptor takes to notice a stop, and how long a finished client waits to be
// joined on an idle server.
constexpr int poll_ms = 100;

std::string where(const modbus_settings &settings)
{
    return settings.address + ":" + std::to_string(settings.port);
}

// The lookup by id returns the first match, so a second unit with the same id could never be
// reached. Ids 1, 2, 1 throw at the third.
void check_units(const std::vector<modbus_unit> &units)
{
    std::set<int> ids;
    for (const modbus_unit &unit : units)
        if (!ids.insert(unit.id).second)
            throw std::runtime_error("modbus: two units with unit id " +
                                     std::to_string(unit.id));
}

// Our own listening socket rather than libmodbus's, which lets another
// program bind the same port on Windows.
int listen_on(const modbus_settings &settings)
{
    int error = 0;
    const int socket =
        plat_net_listen(settings.address.c_str(), settings.port, 16, &error);
    if (socket < 0)
        throw std::runtime_error("modbus: cannot listen on " + where(settings) +
                                 ": " + std::strerror(error));
    return socket;
}

// Takes the waiting connection; -1 when it went away first.
int accept_one(int listen_socket)
{
    // The context exists only because modbus_tcp_accept needs one; its address and port are not
    // used to listen. modbus_free does not close the accepted socket, so the descriptor can be
    // returned.
    modbus_t *context = modbus_new_tcp("127.0.0.1", 0);
    if (!context)
        return -1;
    int listening = listen_socket;
    const int socket = modbus_tcp_accept(context, &listening);
    modbus_free(context);
    return socket;
}

void reap_finished(std::list<modbus_client> &clients)
{
    for (auto it = clients.begin(); it != clients.end();) {
        if (it->done) {
            // The join has to come before the erase: destroying a std::thread that is still
            // joinable ends the program.
            it->thread.join();
            it = clients.erase(it);
        } else {
            ++it;
        }
    }
}

std::string peer_of(int socket)
{
    char text[64] = "unknown peer";
    plat_net_peer_text(socket, text, sizeof text);
    return text;
}

void accept_clients(modbus_server::state &server)
{
    while (!server.stopping) {
        const int ready = plat_net_wait_readable(server.listen_socket, poll_ms);
        // Runs before the readiness test, so clients are also reaped on idle polls and their
        // places are free when the limit is checked below.
        reap_finished(server.clients);
        if (ready <= 0)
            continue;
        const int socket = accept_one(server.listen_socket);
        if (socket < 0)
            continue;
        const std::string peer = peer_of(socket);
        const int limit = server.settings.max_clients;
        // A client over the limit is accepted and then closed, so it is turned away at once
        // instead of waiting in the backlog.
        if (static_cast<int>(server.clients.size()) >= limit) {
            plat_net_close(socket);
            server.say("modbus: client " + peer + " refused: already " +
                       std::to_string(limit) + " clients");
            continue;
        }
        // The thread keeps a reference to this element. A std::list leaves it valid while other
        // clients are added or erased, which a vector would not.
        modbus_client &client = server.clients.emplace_back();
        client.socket = socket;
        client.peer = peer;
        server.say("modbus: client " + peer + " connected (" +
                   std::to_string(server.clients.size()) + " of " +
                   std::to_string(limit) + ")");
        client.thread = std::thread(
            [&server, &client] { serve_modbus_client(server, client); });
    }
    for (modbus_client &client : server.clients)
        client.thread.join();
    server.clients.clear();
}

} // namespace

// Units and settings are checked before the socket is opened, so a rejected configuration leaves
// nothing to close. The acceptor starts last because it uses the settings, log and socket set up
// before it.
modbus_server::modbus_server(std::vector<modbus_unit> units,
                             modbus_settings settings, modbus_log log)
    : state_(std::make_unique<state>())
{
    check_units(units);
    if (settings.max_clients < 1 || settings.idle_timeout_s < 1)
        throw std::runtime_error(
            "modbus: at least one client and one second of idle time");
    state_->settings = std::move(settings);
    state_->log = std::move(log);
    for (modbus_unit &unit : units) {
        state_->units.push_back(std::make_unique<modbus_unit_state>());
        state_->units.back()->unit = std::move(unit);
    }
    state_->listen_socket = listen_on(state_->settings);
    const int port = plat_net_local_port(state_->listen_socket);
    state_->port = static_cast<uint16_t>(port < 0 ? 0 : port);
    state_->acceptor = std::thread([s = state_.get()] { accept_clients(*s); });
}

modbus_server::~modbus_server() { stop(); }

uint16_t modbus_server::port() const { return state_->port; }

void modbus_server::publish(uint8_t unit_id, const debug_sample &sample)
{
    modbus_unit_state *unit = state_->unit(unit_id);
    if (!unit)
        return;
    // The image is built before the lock is taken, so a client thread waits only for the pointer
    // swap. A reply in progress keeps the old image alive through its own shared pointer.
    auto image = std::make_shared<const register_image>(
        make_register_image(unit->unit.map, sample));
    std::lock_guard lock(unit->mutex);
    unit->image = std::move(image);
}

void modbus_server::stop()
{
    // No longer joinable after the first stop, so the destructor's call after an explicit stop
    // does nothing.
    if (!state_->acceptor.joinable())
        return;
    state_->stopping = true;
    state_->acceptor.join();
    // Closed only after the join, so the acceptor never polls a descriptor that is already closed.
    plat_net_close(state_->listen_socket);
    state_->listen_socket = -1;
}

} // namespace qxhost
