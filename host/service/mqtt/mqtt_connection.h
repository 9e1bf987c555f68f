// One MQTT client connection over libmosquitto, driven by one thread: the
// owner's, which calls every function here and in whose loop() the
// handlers run. Publishing writes at once where the socket takes it.
#pragma once

#include "service/mqtt/mqtt_credentials.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct mosquitto;

namespace qxhost {

struct mqtt_handlers {
    // CONNACK: 0 accepted, otherwise the broker's refusal.
    std::function<void(int code)> connack;
    std::function<void(const std::string &topic,
                       std::span<const uint8_t> payload)>
        message;
};

class mqtt_connection {
public:
    // Throws service_error when libmosquitto cannot make a client, or the
    // credentials cannot be applied (no TLS in this build, say).
    mqtt_connection(const std::string &client_id,
                    const mqtt_credentials &credentials,
                    mqtt_handlers handlers);
    ~mqtt_connection();
    mqtt_connection(const mqtt_connection &) = delete;
    mqtt_connection &operator=(const mqtt_connection &) = delete;

    // The message the broker publishes when the connection dies; taken by
    // the next connect().
    void set_will(const std::string &topic, const std::string &payload);
    // Opens the connection and sends CONNECT (the broker's CONNACK comes
    // through loop()). False with a one-line reason.
    bool connect(const std::string &host, uint16_t port, uint32_t keepalive_s,
                 std::string *reason);
    bool publish(const std::string &topic, const std::string &payload, int qos);
    bool subscribe(const std::string &pattern);
    // Reads and writes for up to timeout_ms; false with a reason when the
    // connection is lost.
    bool loop(int timeout_ms, std::string *reason);
    // Whether earlier messages still wait for the socket to take them.
    bool backlogged() const;
    // Goes on writing what waits to be sent, for up to timeout_ms.
    void flush(int timeout_ms);
    // Sends DISCONNECT (the broker drops the will) and closes.
    void disconnect();

private:
    static void on_connect(mosquitto *, void *self, int code);
    static void on_message(mosquitto *, void *self, const void *message);

    mosquitto *client_ = nullptr;
    mqtt_handlers handlers_;
};

} // namespace qxhost
