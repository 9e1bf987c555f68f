// The edge node: on a thread of its own, connects to the broker (with the
// NDEATH as its will), sends the births, turns the queued samples into
// data messages, answers commands, and on losing the broker tries again
// with a growing pause (0.5 s doubling to 30 s) and a new bdSeq. Nothing
// here waits on a hub: samples come through the bounded queue, and writes
// go out as one-shot writes.
#pragma once

#include "service/mqtt/mqtt_node.h"
#include "service/mqtt/sample_queue.h"
#include "service/mqtt/sparkplug_device.h"
#include "service/mqtt/sparkplug_topics.h"
#include "service/service_options.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qxhost {

class mqtt_connection;

class mqtt_publisher : public mqtt_node {
public:
    // Throws service_error when the client cannot be made.
    mqtt_publisher(mqtt_node_settings settings,
                   std::vector<mqtt_device> devices);
    // A clean stop: DDEATH of each device, NDEATH, disconnect.
    ~mqtt_publisher() override;
    mqtt_publisher(const mqtt_publisher &) = delete;
    mqtt_publisher &operator=(const mqtt_publisher &) = delete;

    // From a hub's thread: queues the sample, never waits.
    void offer(size_t device, const shared_sample &sample) override;

    uint64_t dropped() const { return queue_.dropped(); }

private:
    struct device_state {
        mqtt_device device;
        sparkplug::device_metrics metrics;
        std::chrono::steady_clock::time_point last_data{};
        shared_sample pending;
        uint64_t pending_stamp = 0;
    };

    void run();
    bool connect_once(uint8_t bd_seq);
    void serve_connection();
    bool await_whole_samples();
    void pause(std::chrono::milliseconds how_long);
    void send_births();
    void send_data(std::vector<queued_sample> &taken);
    void send_due(device_state &state);
    void send_deaths();
    void send_node_death();
    void on_message(const std::string &topic, std::span<const uint8_t> payload);
    void on_dcmd(device_state &state, std::span<const uint8_t> payload);
    bool publish(const std::string &topic, sparkplug::Payload &payload);
    std::string ndeath() const;

    mqtt_node_settings settings_;
    std::vector<device_state> devices_;
    sample_queue queue_;
    std::unique_ptr<mqtt_connection> connection_;
    sparkplug::sequence seq_;
    uint8_t bd_seq_ = 0;
    // Set by the connection's handlers, on this thread.
    int connack_ = -1;
    bool rebirth_ = false;
    uint64_t data_sent_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace qxhost
