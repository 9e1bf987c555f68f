/*
 * Collects samples in memory, numbering variables as channels in order of first appearance. Cycles
 * recorded before a variable joined have fewer slots than there are channels, so value treats a
 * missing slot like an empty one.
 */
#include "trace/trace_recorder.h"

namespace qxhost {

size_t trace_recorder::channel_of(const std::string &name, uint32_t type_code)
{
    const auto [found, added] =
        channel_index_.try_emplace(name, channels_.size());
    // A name keeps the type code it was first seen with.
    if (added)
        channels_.push_back({name, type_code});
    return found->second;
}

void trace_recorder::record(const debug_sample &sample, int64_t stamp_ns)
{
    if (sample.values.empty())
        return;
    trace_cycle cycle{sample.tick, stamp_ns, {}};
    for (size_t i = 0; i < sample.values.size() && i < sample.raw.size(); ++i) {
        const size_t channel =
            channel_of(sample.values[i].name, sample.raw[i].type_code);
        if (cycle.values.size() <= channel)
            cycle.values.resize(channel + 1);
        cycle.values[channel] = sample.raw[i].bytes;
    }
    cycles_.push_back(std::move(cycle));
}

void trace_recorder::keep_first(size_t count)
{
    // Without this test a larger count would append blank cycles.
    if (count < cycles_.size())
        cycles_.resize(count);
}

const std::vector<uint8_t> *trace_recorder::value(const trace_cycle &cycle,
                                                  size_t channel)
{
    if (channel >= cycle.values.size() || cycle.values[channel].empty())
        return nullptr;
    return &cycle.values[channel];
}

} // namespace qxhost
