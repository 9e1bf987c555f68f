/*
 * Wraps one libmosquitto client so that calls report success as a bool and received packets come
 * back as handler calls. The static callbacks find their object through the user pointer given
 * when the client was made. No thread is started here, so nothing is received unless the owner
 * keeps calling loop(). A connection goes through set_will(), connect(), loop() until the CONNACK
 * handler has run, and then subscriptions and messages.
 */
#include "service/mqtt/mqtt_connection.h"
#include "service/mqtt/mqtt_node.h"

#include "service/service_options.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace qxhost {

namespace {

// The library must be initialised before its other functions are used; call_once keeps that to a
// single time across connections and the TLS probe.
void start_library()
{
    static std::once_flag started;
    std::call_once(started, [] { mosquitto_lib_init(); });
}

std::string reason_of(int code)
{
    // For this code the cause is in errno, so call this before anything else can overwrite it.
    if (code == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(code);
}

// Without a ca_file this stops after the login, and the connection stays plain. On a throw the
// client still belongs to the caller.
void apply(mosquitto *client, const mqtt_credentials &credentials)
{
    if (!credentials.username.empty() &&
        mosquitto_username_pw_set(client, credentials.username.c_str(),
                                  credentials.password.c_str()) !=
            MOSQ_ERR_SUCCESS)
        throw service_error("mqtt: cannot use the username and password");
    if (!credentials.tls())
        return;
    // Null means no client certificate, whereas an empty string would be taken as a file name. The
    // library wants both of cert and key or neither.
    const char *cert =
        credentials.cert_file.empty() ? nullptr : credentials.cert_file.c_str();
    const char *key =
        credentials.key_file.empty() ? nullptr : credentials.key_file.c_str();
    const int code = mosquitto_tls_set(client, credentials.ca_file.c_str(),
                                       nullptr, cert, key, nullptr);
    if (code == MOSQ_ERR_NOT_SUPPORTED)
        throw service_error("mqtt: this build has no TLS: the credentials "
                            "file's ca_file, cert_file and key_file cannot "
                            "be used");
    if (code != MOSQ_ERR_SUCCESS)
        throw service_error("mqtt: cannot use the TLS files of the "
                            "credentials file: " +
                            reason_of(code));
}

} // namespace

mqtt_connection::mqtt_connection(const std::string &client_id,
                                 const mqtt_credentials &credentials,
                                 mqtt_handlers handlers)
    : handlers_(std::move(handlers))
{
    start_library();
    // The library keeps this as its user pointer, so the object must stay at its address. The true
    // asks for a clean session: the broker remembers no subscriptions, and they must be made again
    // after each connect.
    client_ = mosquitto_new(client_id.c_str(), true, this);
    if (!client_)
        throw service_error("mqtt: cannot make a client");
    // MQTT 3.1.1 also settles which refusal codes a CONNACK can bring to the handler.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION,
                         MQTT_PROTOCOL_V311);
    // Each message goes out at once, not held back to fill a segment.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client_, on_connect);
    // The lambda only adapts the signature: on_message takes a const void pointer, which spares
    // the header the library's message type.
    mosquitto_message_callback_set(
        client_, [](mosquitto *m, void *self, const mosquitto_message *msg) {
            on_message(m, self, msg);
        });
    try {
        apply(client_, credentials);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the client is freed here.
        mosquitto_destroy(client_);
        throw;
    }
}

mqtt_connection::~mqtt_connection() { mosquitto_destroy(client_); }

void mqtt_connection::set_will(const std::string &topic,
                               const std::string &payload)
{
    // Sent with QoS 1 and not retained. The will travels inside CONNECT, so setting it on an open
    // connection changes nothing until the next one.
    mosquitto_will_set(client_, topic.c_str(), static_cast<int>(payload.size()),
                       payload.data(), 1, false);
}

bool mqtt_connection::connect(const std::string &host, uint16_t port,
                              uint32_t keepalive_s, std::string *reason)
{
    const int code = mosquitto_connect(client_, host.c_str(), port,
                                       static_cast<int>(keepalive_s));
    if (code == MOSQ_ERR_SUCCESS)
        return true;
    *reason = code == MOSQ_ERR_EAI ? "the broker's host name does not resolve"
                                   : reason_of(code);
    return false;
}

bool mqtt_connection::publish(const std::string &topic,
                              const std::string &payload, int qos)
{
    // True means that the library took the message, not that the broker has it. The length goes
    // along, so payloads may hold zero bytes.
    return mosquitto_publish(client_, nullptr, topic.c_str(),
                             static_cast<int>(payload.size()), payload.data(),
                             qos, false) == MOSQ_ERR_SUCCESS;
}

bool mqtt_connection::subscribe(const std::string &pattern)
{
    // Asks for QoS 0. The broker's answer to the subscription is not looked at.
    return mosquitto_subscribe(client_, nullptr, pattern.c_str(), 0) ==
           MOSQ_ERR_SUCCESS;
}

bool mqtt_connection::loop(int timeout_ms, std::string *reason)
{
    const int code = mosquitto_loop(client_, timeout_ms, 1);
    if (code == MOSQ_ERR_SUCCESS)
        return true;
    *reason = reason_of(code);
    return false;
}

bool mqtt_connection::backlogged() const
{
    return mosquitto_want_write(client_);
}

void mqtt_connection::flush(int timeout_ms)
{
    // Each turn counts as 10 ms even if it ends sooner, so flush(1000) makes at most 100 turns. It
    // stops early once nothing waits or the connection fails.
    for (int waited = 0; waited < timeout_ms && mosquitto_want_write(client_);
         waited += 10) {
        if (mosquitto_loop(client_, 10, 1) != MOSQ_ERR_SUCCESS)
            return;
    }
}

void mqtt_connection::disconnect() { mosquitto_disconnect(client_); }

void mqtt_connection::on_connect(mosquitto *, void *self, int code)
{
    auto *connection = static_cast<mqtt_connection *>(self);
    // Calling an empty std::function would throw through the library's C code, so an unset handler
    // is skipped.
    if (connection->handlers_.connack)
        connection->handlers_.connack(code);
}

void mqtt_connection::on_message(mosquitto *, void *self, const void *message)
{
    auto *connection = static_cast<mqtt_connection *>(self);
    const auto *msg = static_cast<const mosquitto_message *>(message);
    if (!connection->handlers_.message)
        return;
    // Topic and payload belong to the library and last only for this call; a handler that keeps
    // them must copy them.
    connection->handlers_.message(
        msg->topic,
        std::span<const uint8_t>(static_cast<const uint8_t *>(msg->payload),
                                 static_cast<size_t>(msg->payloadlen)));
}

bool mqtt_tls_available()
{
    start_library();
    // The probe never connects. A null id is allowed only together with a clean session.
    mosquitto *probe = mosquitto_new(nullptr, true, nullptr);
    if (!probe)
        return false;
    // Without TLS the library refuses any TLS setting at once.
    const bool available =
        mosquitto_tls_insecure_set(probe, false) != MOSQ_ERR_NOT_SUPPORTED;
    mosquitto_destroy(probe);
    return available;
}

} // namespace qxhost
