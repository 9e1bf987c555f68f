// quabrix-bench-mqtt: the MQTT node's publish rate and latency to a
// subscriber through a mosquitto on loopback (the runner starts it), for
// one deliverable the size of orvanta2 with every variable changing each
// cycle and for sixteen of them; and whether the PLC feels the publishing:
// the probe's wake latency with its samples published, side by side with
// the same run without.
#include "latency_summary.h"
#include "paired_rounds.h"
#include "probe_run.h"
#include "schedule.h"

#include "load/deliverable.h"
#include "platform.h"
#include "service/mqtt/mqtt_node.h"
#include "service/mqtt/sparkplug_values.h"
#include "values/value_bytes.h"

#include <CLI/CLI.hpp>
#include <mosquitto.h>
#include <quabrix.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The port's default has no effect in practice, as main makes --port required.
struct options {
    std::string library_dir;
    int port = 1883;
    double seconds = 10;
    uint32_t period_ms = 20;
    uint32_t tick_ms = 1;
    uint32_t cycles = 5000;
    int rounds = 5;
};

// orvanta2's size: 111 variables, a DINT that carries the cycle's number
// (the subscriber reads it back) and 110 REALs, all changing each cycle.
qxhost::project_description wide_deliverable(const std::string &name)
{
    qxhost::project_description d;
    d.deliverable = name;
    d.variables.push_back({0, "CYCLE", "DINT", QX_DINT, false});
    // Ids run from 1 to 110, after the 0 of CYCLE, and equal the positions in the vector.
    // wide_sample numbers its raw values the same way, so the two loops must change together.
    for (uint32_t i = 1; i < 111; ++i) {
        std::string variable = "R";
        variable += std::to_string(i);
        d.variables.push_back({i, variable, "REAL", QX_REAL, false});
    }
    return d;
}

// The raw values of one cycle, without their text form. The result is shared because the device's
// latest sample and the node's offer use the same object.
qxhost::shared_sample wide_sample(uint32_t cycle)
{
    auto sample = std::make_shared<qxhost::debug_sample>();
    sample->tick = cycle;
    sample->raw.push_back(
        {QX_DINT, qxhost::text::bytes_of(static_cast<int32_t>(cycle)), 0});
    // Half a unit per cycle makes every REAL differ from its last value: variable 10 holds 12.0 in
    // cycle 4 and 12.5 in cycle 5.
    for (uint32_t i = 1; i < 111; ++i)
        sample->raw.push_back(
            {QX_REAL, qxhost::text::bytes_of(cycle * 0.5f + i), i});
    return sample;
}

// Used for both the rate runs and the probe. The group has to stay "bench", since the subscriber's
// topic filter names it.
qxhost::mqtt_node_settings node_settings(const options &opt)
{
    qxhost::mqtt_options o;
    o.host = "127.0.0.1";
    o.port = static_cast<uint16_t>(opt.port);
    o.group = "bench";
    o.node = "bench";
    return qxhost::settle_mqtt(o, {});
}

// Latest sample of a device, for its births.
struct latest_sample {
    // Guards the pointer alone. get() returns a copy of it, so a reader keeps its sample alive
    // even when set() replaces it at the same moment.
    std::mutex mutex;
    qxhost::shared_sample sample;
    qxhost::shared_sample get()
    {
        std::lock_guard lock(mutex);
        return sample;
    }
    void set(qxhost::shared_sample s)
    {
        std::lock_guard lock(mutex);
        sample = std::move(s);
    }
};

// A libmosquitto subscriber on its own thread, timing each DDATA from the
// moment its cycle was offered to the node.
class timing_subscriber {
public:
    // offered_ is a flat table with a row of cycles for each device. With 502 cycles per row,
    // cycle 3 of device 2 is slot 2 * 502 + 3 = 1007.
    timing_subscriber(int port, size_t devices, size_t cycles)
        : offered_(devices * cycles), devices_(devices), cycles_(cycles)
    {
        // Zero marks a cycle that was not offered yet, and take() ignores messages for such a
        // slot.
        for (auto &slot : offered_)
            slot = 0;
        client_ = mosquitto_new(nullptr, true, this);
        // The callback is set before the network thread starts, so no message can arrive without
        // it.
        mosquitto_message_callback_set(client_, on_message);
        if (mosquitto_connect(client_, "127.0.0.1", port, 30) !=
            MOSQ_ERR_SUCCESS)
            throw std::runtime_error("no broker on 127.0.0.1:" +
                                     std::to_string(port));
        mosquitto_subscribe(client_, nullptr, "spBv1.0/bench/DDATA/#", 0);
        mosquitto_loop_start(client_);
    }
    // The order matters: loop_stop without force waits for the network thread, which ends because
    // of the disconnect before it. The client may be destroyed only after that, as the thread uses
    // it.
    ~timing_subscriber()
    {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }

    // Has to be called before the node gets the sample. Otherwise a fast delivery would find the
    // slot still zero and its latency would be lost.
    void offered(size_t device, uint32_t cycle)
    {
        offered_[device * cycles_ + cycle] = plat_monotonic_ns();
    }
    std::vector<int64_t> latencies()
    {
        std::lock_guard lock(mutex_);
        return latencies_;
    }
    uint64_t bytes() const { return bytes_; }

private:
    // libmosquitto takes a plain function, so the object comes back through the user pointer given
    // to mosquitto_new.
    static void on_message(mosquitto *, void *self,
                           const mosquitto_message *message)
    {
        static_cast<timing_subscriber *>(self)->take(message);
    }
    void take(const mosquitto_message *message)
    {
        // The clock is read first, so that parsing the payload doesn't count as latency. This runs
        // on the library's network thread.
        const int64_t now = plat_monotonic_ns();
        bytes_ += static_cast<uint64_t>(message->payloadlen);
        qxhost::sparkplug::Payload payload;
        if (!payload.ParseFromArray(message->payload, message->payloadlen))
            return;
        const std::string topic = message->topic;
        // The search runs from the end because "/DDATA" holds "/D" too: a topic ending in "/D12"
        // gives "12" and thus device 12.
        const size_t device = std::stoul(topic.substr(topic.rfind("/D") + 2));
        for (const auto &metric : payload.metrics()) {
            // Alias 0 is the CYCLE variable, whose value tells which offer this message answers.
            // The other metrics carry no timing, and an unknown device would index past the table.
            if (metric.alias() != 0 || device >= devices_)
                continue;
            const size_t cycle = metric.int_value();
            // Cycle 0, the sample set before the node starts, is never marked as offered, so a
            // message carrying it is dropped here.
            if (cycle >= cycles_ || offered_[device * cycles_ + cycle] == 0)
                continue;
            std::lock_guard lock(mutex_);
            latencies_.push_back(now - offered_[device * cycles_ + cycle]);
        }
    }

    mosquitto *client_ = nullptr;
    std::vector<std::atomic<int64_t>> offered_;
    size_t devices_, cycles_;
    std::atomic<uint64_t> bytes_{0};
    std::mutex mutex_;
    std::vector<int64_t> latencies_;
};

// Offers device_count wide deliverables to one node at a fixed period and reports what reached the
// subscriber. The main thread plays the part of the PLCs; no probe runs meanwhile.
void publish_rate(const options &opt, size_t device_count)
{
    std::vector<qxhost::project_description> descriptions;
    // Sized once and not grown: the elements hold a mutex and can't move, and the callbacks below
    // keep a reference to the vector.
    std::vector<latest_sample> latest(device_count);
    for (size_t i = 0; i < device_count; ++i)
        descriptions.push_back(wide_deliverable("D" + std::to_string(i)));
    std::vector<qxhost::mqtt_device> devices;
    for (size_t i = 0; i < device_count; ++i) {
        qxhost::mqtt_device device;
        device.name = descriptions[i].deliverable;
        // The pointer stays valid because descriptions was filled completely in the loop before;
        // appending to it here could move its elements.
        device.description = &descriptions[i];
        device.write = [](const std::vector<qxhost::raw_value> &) {};
        device.latest = [&latest, i] { return latest[i].get(); };
        device.watched = 111;
        // A sample must be there before the node starts, so that a birth has values to carry.
        latest[i].set(wide_sample(0));
        devices.push_back(std::move(device));
    }
    // 10 s at 20 ms gives 500, plus one makes 501 cycles.
    const auto cycles =
        static_cast<uint32_t>(opt.seconds * 1000 / opt.period_ms) + 1;
    // The loop below counts from 1 to cycles inclusive, so a row needs cycles + 1 slots. The
    // subscriber is created before the node to be listening when the first data goes out.
    timing_subscriber subscriber(opt.port, device_count, cycles + 1);
    auto node = qxhost::start_mqtt_node(node_settings(opt), devices);
    std::this_thread::sleep_for(500ms); // births
    auto due = std::chrono::steady_clock::now();
    const int64_t begin = plat_monotonic_ns();
    for (uint32_t cycle = 1; cycle <= cycles; ++cycle) {
        // The due time advances by the period, not from the current time, so a late wake-up
        // doesn't shift the cycles after it.
        due += std::chrono::milliseconds(opt.period_ms);
        std::this_thread::sleep_until(due);
        for (size_t i = 0; i < device_count; ++i) {
            const qxhost::shared_sample sample = wide_sample(cycle);
            // The latest sample is replaced before the offer, so a birth built from then on isn't
            // older than the data being offered.
            latest[i].set(sample);
            subscriber.offered(i, cycle);
            node->offer(i, sample);
        }
    }
    // Gives the last messages time to arrive. The pause is part of elapsed: 501 cycles of 20 ms
    // and this half second make about 10.52 s.
    std::this_thread::sleep_for(500ms);
    const double elapsed = (plat_monotonic_ns() - begin) / 1e9;
    node.reset();
    const auto times = subscriber.latencies();
    const auto summary = bench::summarize_ns(times);
    // The metric rate takes 111 metrics for each message received, which holds because every
    // variable changes in every cycle. The summary is in microseconds, hence the division by 1000
    // for ms.
    std::printf("%zu deliverable%s of 111 variables, all changing every %u "
                "ms: %zu of %zu DDATA received, %.0f DDATA/s, %.0f "
                "metrics/s, %.2f MB/s; offer to subscriber p50 %.2f ms, "
                "p99 %.2f ms, max %.2f ms\n",
                device_count, device_count == 1 ? "" : "s", opt.period_ms,
                times.size(), size_t{cycles} * device_count,
                times.size() / elapsed, times.size() * 111 / elapsed,
                subscriber.bytes() / elapsed / 1e6, summary.p50_us / 1000,
                summary.p99_us / 1000, summary.max_us / 1000);
}

// The probe's samples taken by a host thread, as the hub does, and offered
// to a node publishing the probe as a device.
class probe_publisher {
public:
    probe_publisher(qxhost::deliverable &probe, const options &opt)
        : session_(probe)
    {
        size_t watched = 0;
        for (const auto &variable : probe.description().variables) {
            session_.watch(variable.name);
            ++watched;
        }
        // The watches are applied and the node is started before the thread, which uses both from
        // its first pass on.
        session_.apply();
        qxhost::mqtt_device device;
        device.name = "probe";
        device.description = &probe.description();
        device.write = [](const std::vector<qxhost::raw_value> &) {};
        // The callback keeps this, so the object must stay at its address while the node exists;
        // wake_p99 holds it through a unique_ptr.
        device.latest = [this] { return latest_.get(); };
        device.watched = watched;
        node_ = qxhost::start_mqtt_node(node_settings(opt), {device});
        thread_ = std::thread([this] {
            while (!stopping_) {
                auto sample = session_.next_sample();
                // No sample means the session has nothing more to give, so the thread ends without
                // waiting for the flag.
                if (!sample)
                    return;
                auto shared = std::make_shared<const qxhost::debug_sample>(
                    std::move(*sample));
                latest_.set(shared);
                node_->offer(0, shared);
                ++published_;
            }
        });
    }
    // The thread is joined first because it uses the session and the node, which are closed and
    // released after it. Call this once: a second join would throw.
    void stop()
    {
        stopping_ = true;
        thread_.join();
        session_.close();
        node_.reset();
    }
    uint64_t published() const { return published_; }

private:
    qxhost::debug_session session_;
    latest_sample latest_;
    std::unique_ptr<qxhost::mqtt_node> node_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> published_{0};
    std::thread thread_;
};

// One run of the probe, with or without the publisher beside it, reduced to the p99 that
// median_of_pairs compares. The publisher is declared outside the callbacks because its count is
// printed after the run.
double wake_p99(const options &opt, bool publishing)
{
    std::unique_ptr<probe_publisher> publisher;
    bench::side_load beside;
    if (publishing) {
        beside.start = [&](qxhost::deliverable &probe) {
            publisher = std::make_unique<probe_publisher>(probe, opt);
        };
        beside.stop = [&] { publisher->stop(); };
    }
    const bench::probe_run run = bench::run_probe(
        opt.library_dir, int64_t{opt.tick_ms} * 1000000, opt.cycles, [] {},
        beside);
    const auto summary =
        bench::summarize_ns(bench::match_schedule(run).latencies_ns);
    // The temporary string behind c_str() lives until the whole printf call is done. The publisher
    // is touched only in the publishing case, as it is null otherwise.
    std::printf("cycle wake latency, tick %u ms, %llu expiries, %s: p50 %.1f "
                "us, p99 %.1f us, max %.1f us%s\n",
                opt.tick_ms, static_cast<unsigned long long>(summary.samples),
                publishing ? "publishing" : "not publishing", summary.p50_us,
                summary.p99_us, summary.max_us,
                publishing ? (" (" + std::to_string(publisher->published()) +
                              " samples offered)")
                                 .c_str()
                           : "");
    return summary.p99_us;
}

int run(const options &opt)
{
    // The library has to be initialised before the first client is created.
    mosquitto_lib_init();
    std::printf("MQTT Sparkplug B through mosquitto on 127.0.0.1:%d\n",
                opt.port);
    // The same load per deliverable, first for one and then for sixteen, shows how rate and
    // latency change with their number.
    publish_rate(opt, 1);
    publish_rate(opt, 16);
    const bench::paired_medians p99 = bench::median_of_pairs(
        opt.rounds, [&](bool publishing) { return wake_p99(opt, publishing); });
    std::printf("median p99 of %d rounds: not publishing %.1f us, publishing "
                "%.1f us, ratio %.2f\n",
                opt.rounds, p99.without, p99.with, p99.ratio());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Publish rate and latency of the MQTT node, and the PLC's "
                 "wake latency beside it"};
    options opt;
    opt.library_dir =
        (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "lib")
            .string();
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding cycle_probe and its description")
        ->capture_default_str();
    // Without a port, parsing fails and the benchmark doesn't start, so it can't measure through
    // another broker by accident.
    app.add_option("--port", opt.port, "The broker's port on 127.0.0.1")
        ->required();
    app.add_option("--seconds", opt.seconds, "Length of each publish run")
        ->capture_default_str();
    app.add_option("-t,--tick-ms", opt.tick_ms, "The probe's tick")
        ->capture_default_str();
    app.add_option("-n,--cycles", opt.cycles, "Expiries of each cycle run")
        ->capture_default_str();
    app.add_option("--rounds", opt.rounds,
                   "Cycle runs without and with publishing, in turn")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    // A missing broker ends here too: the subscriber's constructor throws, the message goes to
    // stderr and the exit code is 1.
    try {
        return run(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-bench-mqtt: %s\n", e.what());
        return 1;
    }
}
