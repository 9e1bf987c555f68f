/*
 * Reads the runtime's per-cycle records and hands each to a trace_stream as a debug_sample with a
 * nominal time stamp. The constructor configures the runtime, start() launches a thread that calls
 * drain() about every 10 ms, and finish() joins it before draining the rest itself. drain() feeds
 * keep(), which either writes a record at once or queues it in waiting_ until seen_ reaches its
 * cycle. Only stop_ and seen_ are atomic; the buffers and counters belong to whichever thread is
 * draining.
 */
#include "trace/ring_trace.h"

#include "clock/host_clock.h"
#include "values/value_text.h"

#include <cstdio>
#include <cstring>

namespace qxhost {

namespace {

// How often the thread drains, and how much one read takes at most.
constexpr uint32_t kDrainEveryMs = 10;
constexpr size_t kReadBytes = 256 * 1024;
// Records waiting for their cycle to be seen, at most; past that the
// oldest are written anyway.
constexpr size_t kWaitingBytes = 1024 * 1024;

std::vector<const variable_info *>
variables_named(const project_description &description,
                const std::vector<std::string> &names)
{
    // The order of names is kept, as it fixes the order of the values in each record; an unknown
    // name throws before the runtime has been configured.
    std::vector<const variable_info *> variables;
    for (const std::string &name : names) {
        const variable_info *variable = description.find(name);
        if (!variable)
            throw std::runtime_error("no variable " + name);
        variables.push_back(variable);
    }
    return variables;
}

// As deep as the runtime's area holds records of this size.
uint32_t deepest(uint32_t record_size)
{
    return QX_TRACE_AREA_SIZE / record_size - 1;
}

} // namespace

std::vector<std::string> watched_names(const debug_session &session)
{
    std::vector<std::string> names;
    for (const watch_entry &entry : session.watch_list())
        names.push_back(entry.name);
    return names;
}

ring_trace::ring_trace(const deliverable &plc,
                       const std::vector<std::string> &names,
                       trace_stream &trace, uint32_t first_tick,
                       uint64_t period_ns)
    : api_(plc.api()), variables_(variables_named(plc.description(), names)),
      trace_(trace), first_tick_(first_tick), period_ns_(period_ns)
{
    std::vector<int32_t> indexes;
    for (const variable_info *variable : variables_)
        indexes.push_back(static_cast<int32_t>(variable->index));
    const auto count = static_cast<uint32_t>(indexes.size());
    // The record's size comes from the runtime; a first, shallow
    // configuration asks for it.
    if (api_.qx_trace_configure(1, indexes.data(), count) != 0 ||
        api_.qx_trace_configure(deepest(api_.qx_trace_record_size()),
                                indexes.data(), count) != 0)
        throw std::runtime_error("the runtime refuses to trace these "
                                 "variables");
    record_size_ = api_.qx_trace_record_size();
    // A whole number of records, and at least one even if a record exceeds kReadBytes: with
    // 24-byte records, 262144 / 24 * 24 + 24 = 262152 bytes, or 10923 records. drain() relies on
    // this to tell a full read.
    buffer_.resize(kReadBytes / record_size_ * record_size_ + record_size_);
}

ring_trace::~ring_trace()
{
    // A std::thread destroyed while joinable terminates the program, so the thread is stopped and
    // joined here too when finish() was not called.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    api_.qx_trace_stop();
}

void ring_trace::start()
{
    thread_ = std::thread([this] {
        while (!stop_.load()) {
            while (drain()) {
            }
            sleep_ms(kDrainEveryMs);
        }
    });
}

void ring_trace::finish(uint32_t last_cycle)
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    api_.qx_trace_stop();
    // With a last_cycle of 500, records after cycle 500 are held back in waiting_, and what is
    // left there is discarded below; the default lets every record through, whatever seen() last
    // stored.
    if (seen_.load() != UINT32_MAX || last_cycle != UINT32_MAX)
        seen_.store(last_cycle);
    while (drain()) {
    }
    write_waiting();
    waiting_.clear();
}

// True while a full buffer suggests that more waits.
bool ring_trace::drain()
{
    uint32_t got = 0, lost = 0;
    const int ended = api_.qx_trace_read(
        buffer_.data(), static_cast<uint32_t>(buffer_.size()), &got, &lost);
    dropped_ += lost;
    // Older records go first: if this empties waiting_, keep() can write the new ones directly
    // without putting them out of order.
    write_waiting();
    for (uint32_t i = 0; i < got; ++i)
        keep(buffer_.data() + size_t{i} * record_size_);
    records_ += got;
    return ended == 0 && got == buffer_.size() / record_size_;
}

uint32_t ring_trace::cycle_of(const uint8_t *record) const
{
    uint32_t tick = 0;
    std::memcpy(&tick, record, sizeof tick);
    // Unsigned subtraction survives a wrap of the tick counter: first tick 4294967294 and tick 3
    // give cycle 5.
    return tick - first_tick_;
}

// A record of a cycle not seen yet waits, unless too many already do.
void ring_trace::keep(const uint8_t *record)
{
    // seen_ starts at UINT32_MAX, so nothing waits until seen() is called. Once something waits,
    // later records queue behind it even if already seen, which keeps the order; beyond
    // kWaitingBytes each new record pushes the oldest out to the trace.
    const bool unseen = cycle_of(record) > seen_.load();
    if (unseen || !waiting_.empty()) {
        waiting_.insert(waiting_.end(), record, record + record_size_);
        if (waiting_.size() <= kWaitingBytes)
            return;
    }
    if (waiting_.empty()) {
        write(record);
        return;
    }
    write(waiting_.data());
    waiting_.erase(waiting_.begin(), waiting_.begin() + record_size_);
}

// Writes the waiting records whose cycles have been seen, in order.
void ring_trace::write_waiting()
{
    size_t done = 0;
    while (done < waiting_.size() &&
           cycle_of(waiting_.data() + done) <= seen_.load()) {
        write(waiting_.data() + done);
        done += record_size_;
    }
    waiting_.erase(waiting_.begin(),
                   waiting_.begin() + static_cast<std::ptrdiff_t>(done));
}

void ring_trace::write(const uint8_t *record)
{
    debug_sample sample;
    std::memcpy(&sample.tick, record, sizeof sample.tick);
    size_t offset = sizeof sample.tick;
    for (const variable_info *variable : variables_) {
        // Each value occupies its type's full size in the record, but only the first sampled_size
        // bytes are kept as raw.
        const uint8_t *value = record + offset;
        const uint32_t length = sampled_size(variable->type_code, value[0]);
        sample.values.push_back({variable->name, {}});
        sample.raw.push_back(
            {variable->type_code, {value, value + length}, variable->index});
        offset += qx_type_size(variable->type_code);
    }
    const uint32_t cycle = sample.tick - first_tick_;
    // Multiplied in 64 bits: cycle 5000 at 1000000 ns is 5000000000 ns, beyond what 32 bits hold.
    trace_.record(sample, static_cast<int64_t>(cycle) *
                              static_cast<int64_t>(period_ns_));
}

void report_ring_trace(const ring_trace &ring)
{
    std::printf("lossless trace: %u records read, %u dropped\n", ring.records(),
                ring.dropped());
    std::fflush(stdout);
}

} // namespace qxhost
