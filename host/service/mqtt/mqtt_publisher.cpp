/*
 * Runs a Sparkplug edge node on a thread of its own: it connects, announces the node and its
 * devices, sends changed values, takes commands, and reconnects after growing pauses. offer() only
 * puts a sample in the queue; the node's thread drains it and does the talking to the broker.
 * Commands arrive while that thread is inside connection_->loop(): a rebirth request sets a flag
 * for later, a device write goes to the hub at once. On each connection the will comes before
 * CONNECT, and births come before data.
 */
#include "service/mqtt/mqtt_publisher.h"

#include "service/mqtt/mqtt_connection.h"
#include "service/mqtt/sparkplug_commands.h"
#include "service/service_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qxhost {

namespace {

using namespace std::chrono_literals;
using sparkplug::Metric;
using sparkplug::Payload;
using steady = std::chrono::steady_clock;

constexpr const char *kSource = "mqtt";
// An entry is one sample of one deliverable, so the deliverables share these places.
constexpr size_t kQueueDepth = 256;
constexpr auto kFirstPause = 500ms;
constexpr auto kLongestPause = 30000ms;
constexpr auto kConnackWait = 10s;
// Births wait this long at most for samples that hold every variable.
constexpr auto kFirstSampleWait = 2s;
// How long the loop waits on the socket before it looks at the queue.
constexpr int kLoopMs = 2;

// Payload timestamps are milliseconds of the system clock since the Unix epoch. Waits use the
// steady clock instead, so setting the system time does not stretch or cut them.
uint64_t now_ms()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// The metric copies the payload's timestamp, which must therefore be set first.
void add_bd_seq(Payload *payload, uint8_t bd_seq)
{
    Metric *metric = payload->add_metrics();
    metric->set_name(sparkplug::kBdSeqMetric);
    metric->set_timestamp(payload->timestamp());
    metric->set_datatype(sparkplug::DataType::Int64);
    metric->set_long_value(bd_seq);
}

std::string seconds_text(std::chrono::milliseconds pause)
{
    char text[32];
    // %g drops trailing zeros: 500 ms reads "0.5 s" and 30000 ms reads "30 s".
    std::snprintf(text, sizeof text, "%g s",
                  static_cast<double>(pause.count()) / 1000.0);
    return text;
}

// These are the CONNACK return codes of MQTT 3.1.1, the version the connection asks for.
const char *refusal_of(int code)
{
    switch (code) {
    case 1:
        return "it does not speak this protocol version";
    case 2:
        return "it refused the client id";
    case 3:
        return "it is unavailable";
    case 4:
        return "bad username or password";
    case 5:
        return "not authorised";
    default:
        return "refused";
    }
}

} // namespace

mqtt_publisher::mqtt_publisher(mqtt_node_settings settings,
                               std::vector<mqtt_device> devices)
    : settings_(std::move(settings)), queue_(kQueueDepth)
{
    for (mqtt_device &device : devices) {
        // Taken before the device is moved from below. It refers to the description itself, which
        // lives outside the device, so it stays valid after the move.
        const project_description &description = *device.description;
        devices_.push_back(
            {std::move(device),
             sparkplug::device_metrics(description, settings_.options.deadband),
             {},
             nullptr,
             0});
    }
    mqtt_handlers handlers;
    handlers.connack = [this](int code) { connack_ = code; };
    handlers.message = [this](const std::string &topic,
                              std::span<const uint8_t> payload) {
        on_message(topic, payload);
    };
    connection_ = std::make_unique<mqtt_connection>(
        settings_.client_id, settings_.credentials, std::move(handlers));
    // Started last, because run() uses the connection and the devices straight away. devices_
    // keeps its size from here on.
    thread_ = std::thread([this] { run(); });
}

mqtt_publisher::~mqtt_publisher()
{
    // The flag is set before the wake, so a thread roused from the queue finds it set. The
    // counters are read only after the join, when the thread can no longer change them.
    stopping_ = true;
    queue_.wake();
    thread_.join();
    service_log(kSource,
                "stopped: %llu data messages sent, %llu samples "
                "dropped",
                static_cast<unsigned long long>(data_sent_),
                static_cast<unsigned long long>(queue_.dropped()));
}

void mqtt_publisher::offer(size_t device, const shared_sample &sample)
{
    // Stamped on arrival, so that DDATA carries this time even when the sample then waits in the
    // queue or for its interval.
    queue_.push({device, sample, now_ms()});
}

void mqtt_publisher::run()
{
    const mqtt_options &o = settings_.options;
    service_log(kSource, "connecting to %s:%u as edge node %s/%s",
                o.host.c_str(), o.port, settings_.name.group.c_str(),
                settings_.name.node.c_str());
    std::chrono::milliseconds next_pause = kFirstPause;
    bool first = true;
    while (!stopping_) {
        // Each attempt after the first gets a new number, failed attempts included, so the will of
        // one connection is not mistaken for that of the one before.
        if (!first)
            ++bd_seq_;
        first = false;
        if (connect_once(bd_seq_)) {
            // An accepted connection starts the pauses over, however long they had grown.
            next_pause = kFirstPause;
            serve_connection();
            if (stopping_)
                break;
        }
        service_log(kSource, "next attempt in %s",
                    seconds_text(next_pause).c_str());
        pause(next_pause);
        // Gives pauses of 0.5, 1, 2, 4, 8 and 16 s, then 30 s from there on, as 32 s is over the
        // limit.
        next_pause = std::min(next_pause * 2, kLongestPause);
    }
}

bool mqtt_publisher::connect_once(uint8_t bd_seq)
{
    const mqtt_options &o = settings_.options;
    // The will holds the same bdSeq as the NBIRTH that follows, which lets a host match a death to
    // its birth.
    connection_->set_will(topic(settings_.name, "NDEATH"), ndeath());
    std::string reason;
    if (!connection_->connect(o.host, o.port, o.keepalive_s, &reason)) {
        service_log(kSource, "cannot connect to %s:%u: %s", o.host.c_str(),
                    o.port, reason.c_str());
        return false;
    }
    // -1 stands for no answer yet, 0 for accepted, and more than 0 for a refusal. The handler can
    // only run inside loop(), so setting this after connect() loses nothing.
    connack_ = -1;
    const steady::time_point deadline = steady::now() + kConnackWait;
    while (connack_ < 0 && !stopping_ && steady::now() < deadline) {
        if (!connection_->loop(50, &reason)) {
            // A refusal comes with its CONNACK, told below.
            if (connack_ > 0)
                break;
            service_log(kSource, "%s:%u closed the connection: %s",
                        o.host.c_str(), o.port, reason.c_str());
            return false;
        }
    }
    // Still -1 here means the time ran out or the node is stopping; a stop is not the broker's
    // doing and is not logged as such.
    if (connack_ != 0) {
        if (connack_ > 0)
            service_log(kSource, "%s:%u refused the connection: %s",
                        o.host.c_str(), o.port, refusal_of(connack_));
        else if (!stopping_)
            service_log(kSource, "%s:%u did not answer the connection",
                        o.host.c_str(), o.port);
        connection_->disconnect();
        return false;
    }
    service_log(kSource, "connected to %s:%u as %s/%s, bdSeq %u",
                o.host.c_str(), o.port, settings_.name.group.c_str(),
                settings_.name.node.c_str(), bd_seq);
    return true;
}

void mqtt_publisher::serve_connection()
{
    // Subscribed anew on every connection, as the session is clean. The "+" stands for one topic
    // level, the device's name.
    connection_->subscribe(topic(settings_.name, "NCMD"));
    connection_->subscribe(topic(settings_.name, "DCMD") + "/+");
    // False has two causes. When stopping, the connection is still open and the node takes its
    // leave, without DDEATHs because no births went out; when the connection is lost there is
    // nothing to send on.
    if (!await_whole_samples()) {
        if (stopping_)
            send_node_death();
        return;
    }
    send_births();
    std::vector<queued_sample> taken;
    std::string reason;
    while (!stopping_) {
        if (!connection_->loop(kLoopMs, &reason)) {
            const mqtt_options &o = settings_.options;
            service_log(kSource, "lost the connection to %s:%u: %s",
                        o.host.c_str(), o.port, reason.c_str());
            return;
        }
        // The births go out here rather than in the message handler, which runs in the middle of
        // loop(). Several requests within one loop() call lead to one set of births.
        if (rebirth_) {
            rebirth_ = false;
            service_log(kSource, "rebirth asked for: births sent again");
            send_births();
        }
        taken.clear();
        // Does not wait: the loop() call above already paces this cycle.
        queue_.take_all(&taken, 0ms);
        send_data(taken);
    }
    send_deaths();
}

// True when each device's latest sample is whole, or when the time is up, in which case the births
// carry what there is. False means stopping or a lost connection. With 40 variables watched, a
// sample of 12 keeps it waiting. loop() runs meanwhile so that the connection stays served.
bool mqtt_publisher::await_whole_samples()
{
    const steady::time_point deadline = steady::now() + kFirstSampleWait;
    std::string reason;
    while (!stopping_ && steady::now() < deadline) {
        bool whole = true;
        for (const device_state &state : devices_) {
            const shared_sample latest = state.device.latest();
            whole =
                whole && latest && latest->raw.size() >= state.device.watched;
        }
        if (whole)
            return true;
        if (!connection_->loop(10, &reason)) {
            const mqtt_options &o = settings_.options;
            service_log(kSource, "lost the connection to %s:%u: %s",
                        o.host.c_str(), o.port, reason.c_str());
            return false;
        }
    }
    return !stopping_;
}

void mqtt_publisher::pause(std::chrono::milliseconds how_long)
{
    // Samples that come meanwhile are let go: the births that follow the
    // connection carry the values of that moment.
    const steady::time_point end = steady::now() + how_long;
    std::vector<queued_sample> taken;
    while (!stopping_ && steady::now() < end) {
        taken.clear();
        // Waits in slices of at most 100 ms, so that stopping_ is looked at often, and keeps
        // emptying the queue while there is no connection.
        queue_.take_all(
            &taken,
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min<steady::duration>(end - steady::now(), 100ms)));
    }
}

void mqtt_publisher::send_births()
{
    // Samples already queued are no newer than the latest ones the births are about to carry; sent
    // afterwards as data, they could set values back.
    std::vector<queued_sample> older;
    queue_.take_all(&older, 0ms);
    // NBIRTH takes the first number and each DBIRTH the next. DDATA and DDEATH go on with the same
    // count, which the devices share.
    seq_.restart();
    Payload node;
    node.set_timestamp(now_ms());
    node.set_seq(seq_.take());
    add_bd_seq(&node, bd_seq_);
    // Offered as false so that hosts know the metric; a host asks for a rebirth by writing it
    // through NCMD.
    Metric *rebirth = node.add_metrics();
    rebirth->set_name(sparkplug::kRebirthMetric);
    rebirth->set_timestamp(node.timestamp());
    rebirth->set_datatype(sparkplug::DataType::Boolean);
    rebirth->set_boolean_value(false);
    publish(topic(settings_.name, "NBIRTH"), node);
    for (device_state &state : devices_) {
        const shared_sample latest = state.device.latest();
        Payload birth;
        birth.set_timestamp(now_ms());
        birth.set_seq(seq_.take());
        // The sample pointer is null for a device that has had no sample yet. After the birth
        // nothing is pending, and the least interval counts from now.
        state.metrics.add_birth(latest.get(), birth.timestamp(), &birth);
        state.pending = nullptr;
        state.last_data = steady::now();
        publish(topic(settings_.name, "DBIRTH", state.device.name), birth);
    }
}

// Called on each pass, even with nothing taken, so that a waiting sample leaves when its interval
// ends. With an interval of 100 ms and a sample every 10 ms, each new sample replaces the pending
// one, and about every tenth goes out.
void mqtt_publisher::send_data(std::vector<queued_sample> &taken)
{
    const auto least =
        std::chrono::milliseconds(settings_.options.min_interval_ms);
    for (queued_sample &item : taken) {
        if (item.device >= devices_.size())
            continue;
        device_state &state = devices_[item.device];
        state.pending = std::move(item.sample);
        state.pending_stamp = item.stamp_ms;
        // With no least interval every cycle's sample goes out in turn,
        // unless the broker is slower than the cycles: then the newest
        // sample waits, holding all changes since the last data.
        if (least.count() == 0 && !connection_->backlogged())
            send_due(state);
    }
    if (connection_->backlogged())
        return;
    // Also sends, when the least interval is 0, what a backlog held up on an earlier pass.
    for (device_state &state : devices_) {
        if (state.pending && steady::now() - state.last_data >= least)
            send_due(state);
    }
}

void mqtt_publisher::send_due(device_state &state)
{
    Payload data;
    data.set_timestamp(state.pending_stamp);
    const shared_sample sample = std::move(state.pending);
    state.pending = nullptr;
    // Without a change no message is made and no sequence number is used, so hosts see no gap.
    // last_data stays as it was, so the next change need not wait a fresh interval.
    if (!state.metrics.add_changes(*sample, data.timestamp(), &data))
        return;
    data.set_seq(seq_.take());
    state.last_data = steady::now();
    if (publish(topic(settings_.name, "DDATA", state.device.name), data))
        ++data_sent_;
}

// Devices are declared dead before the node, and only on an orderly stop; after a lost connection
// the broker publishes the will instead.
void mqtt_publisher::send_deaths()
{
    for (device_state &state : devices_) {
        Payload death;
        death.set_timestamp(now_ms());
        death.set_seq(seq_.take());
        publish(topic(settings_.name, "DDEATH", state.device.name), death);
    }
    send_node_death();
}

// A clean DISCONNECT makes the broker drop the will, so the NDEATH is sent by hand. The flush
// gives it up to about a second to leave before the connection closes.
void mqtt_publisher::send_node_death()
{
    const std::string node_death = ndeath();
    connection_->publish(topic(settings_.name, "NDEATH"), node_death, 0);
    connection_->flush(1000);
    connection_->disconnect();
}

// Runs inside loop(). The node subscribes to NCMD and DCMD only, so whatever is not the NCMD topic
// is handled as a device command.
void mqtt_publisher::on_message(const std::string &topic_text,
                                std::span<const uint8_t> payload)
{
    if (topic_text == topic(settings_.name, "NCMD")) {
        Payload command;
        if (!sparkplug::decode(payload, &command))
            service_log(kSource, "malformed NCMD: the payload does not "
                                 "decode");
        else if (sparkplug::asks_rebirth(command))
            rebirth_ = true;
        else
            service_log(kSource, "NCMD refused: only %s is understood",
                        sparkplug::kRebirthMetric);
        return;
    }
    const std::string device =
        sparkplug::dcmd_device(settings_.name, topic_text);
    for (device_state &state : devices_) {
        if (state.device.name == device) {
            on_dcmd(state, payload);
            return;
        }
    }
    service_log(kSource, "DCMD for %s refused: no such deliverable here",
                device.c_str());
}

void mqtt_publisher::on_dcmd(device_state &state,
                             std::span<const uint8_t> payload)
{
    const char *name = state.device.name.c_str();
    Payload command;
    if (!sparkplug::decode(payload, &command)) {
        service_log(kSource,
                    "malformed DCMD for %s: the payload does not "
                    "decode",
                    name);
        return;
    }
    // Metrics are judged one by one: if one of three is refused, it is logged and the other two
    // are still written, together in one call.
    const sparkplug::command_writes writes = sparkplug::writes_of(
        command, *state.device.description, state.device.writable);
    for (const std::string &refused : writes.refused)
        service_log(kSource, "DCMD for %s refused: %s", name, refused.c_str());
    if (writes.accepted.empty())
        return;
    // Caught here so that a failing write neither passes through the library's C code nor ends the
    // node's thread.
    try {
        state.device.write(writes.accepted);
    } catch (const std::exception &e) {
        service_log(kSource, "DCMD for %s refused: %s", name, e.what());
        return;
    }
    for (const raw_value &value : writes.accepted)
        service_log(kSource, "DCMD for %s wrote %s", name,
                    value.variable->name.c_str());
}

bool mqtt_publisher::publish(const std::string &topic_text, Payload &payload)
{
    return connection_->publish(topic_text, payload.SerializeAsString(), 0);
}

// Reads bd_seq_ as it stands, so run() must have moved it on before the will is made. The will's
// timestamp is thus the time of connecting, not of the death.
std::string mqtt_publisher::ndeath() const
{
    Payload death;
    death.set_timestamp(now_ms());
    add_bd_seq(&death, bd_seq_);
    return death.SerializeAsString();
}

std::unique_ptr<mqtt_node> start_mqtt_node(mqtt_node_settings settings,
                                           std::vector<mqtt_device> devices)
{
    return std::make_unique<mqtt_publisher>(std::move(settings),
                                            std::move(devices));
}

bool mqtt_node_available() { return true; }

} // namespace qxhost
