// What the samples of a run held, cycle by cycle, kept in memory: a short
// recording written whole (the tests' recordings). A run's trace files are
// written as it goes by trace_stream instead, in constant memory.
//
// The recorder does not care how samples arrive: a real-time run gives it
// each sample as GetDebugData hands it over, stamped with the time it
// arrived; a simulated run can give it every cycle with its virtual time.
// Variables may join or leave the watch list during the run; a cycle holds
// no value for a variable it did not sample.
#pragma once

#include "debug/debug_session.h"
#include "trace/trace_row.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qxhost {

struct trace_cycle {
    uint32_t tick = 0;
    // Nanoseconds since the run started.
    int64_t stamp_ns = 0;
    // Per channel, the sampled bytes; empty when not sampled this cycle
    // (a sampled value always has at least one byte).
    std::vector<std::vector<uint8_t>> values;
};

class trace_recorder {
public:
    trace_recorder(std::string deliverable, uint64_t tick_ns)
        : deliverable_(std::move(deliverable)), tick_ns_(tick_ns)
    {
    }

    // Keeps one cycle: the sample's tick and decoded values, stamped
    // stamp_ns after the start. A sample without values (the one that
    // wakes the reader at stop) is not kept.
    void record(const debug_sample &sample, int64_t stamp_ns);

    // Forgets the cycles recorded after the first count.
    void keep_first(size_t count);

    const std::string &deliverable() const { return deliverable_; }
    uint64_t tick_ns() const { return tick_ns_; }
    const std::vector<trace_channel> &channels() const { return channels_; }
    const std::vector<trace_cycle> &cycles() const { return cycles_; }
    // Hands every cycle to write, as a row of all channels, in order.
    template <class Write> void for_each_row(Write write) const
    {
        std::vector<std::span<const uint8_t>> values(channels_.size());
        for (const trace_cycle &cycle : cycles_) {
            for (size_t c = 0; c < values.size(); ++c)
                values[c] = c < cycle.values.size()
                                ? std::span<const uint8_t>(cycle.values[c])
                                : std::span<const uint8_t>();
            write(trace_row{cycle.tick, cycle.stamp_ns, values});
        }
    }
    // The bytes of channel in cycle, or null when it was not sampled.
    static const std::vector<uint8_t> *value(const trace_cycle &cycle,
                                             size_t channel);

private:
    size_t channel_of(const std::string &name, uint32_t type_code);

    std::string deliverable_;
    uint64_t tick_ns_;
    std::vector<trace_channel> channels_;
    std::map<std::string, size_t> channel_index_;
    std::vector<trace_cycle> cycles_;
};

} // namespace qxhost
