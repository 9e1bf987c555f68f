// A real-time run's trace taken from the runtime's cycle trace (qx_trace_*)
// instead of the samples (--lossless): the runtime keeps a record of every
// cycle in its ring, and a thread of the host's drains it into the
// recorder, so a host that falls behind for a while still records every
// cycle.
//
// The variables are those watched when the run starts; each cycle is
// stamped with its nominal time, (tick - first tick) x period. A run
// counted in cycles tells the trace which cycles it has seen: records of
// later cycles wait (in a bounded buffer), so that the final cycle stopPLC
// runs is never written.
#pragma once

#include "debug/debug_session.h"
#include "load/deliverable.h"
#include "trace/trace_stream.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qxhost {

// The names of the session's wanted list, in index order.
std::vector<std::string> watched_names(const debug_session &session);

class ring_trace {
public:
    // Configures the runtime's trace of the named variables, as deep as its
    // area allows; before or after startPLC. Throws std::runtime_error when
    // the runtime refuses it.
    ring_trace(const deliverable &plc, const std::vector<std::string> &names,
               trace_stream &trace, uint32_t first_tick, uint64_t period_ns);
    ring_trace(const ring_trace &) = delete;
    ring_trace &operator=(const ring_trace &) = delete;
    ~ring_trace();

    // Drains on a thread of its own until finish().
    void start();
    // From now on records of cycles after the last one seen wait; call
    // with each cycle seen (1 for the first tick after first_tick).
    void seen(uint32_t cycle) { seen_.store(cycle); }
    // Once the PLC has stopped: drains the rest, stops the runtime's trace
    // and writes only the cycles up to last_cycle.
    void finish(uint32_t last_cycle = UINT32_MAX);

    uint32_t records() const { return records_; }
    uint32_t dropped() const { return dropped_; }

private:
    // Moves what waits into the recorder; false when the trace has ended.
    bool drain();
    void keep(const uint8_t *record);
    void write(const uint8_t *record);
    uint32_t cycle_of(const uint8_t *record) const;
    void write_waiting();

    const exports &api_;
    std::vector<const variable_info *> variables_;
    trace_stream &trace_;
    uint32_t first_tick_;
    uint64_t period_ns_;
    std::vector<uint8_t> buffer_;
    uint32_t record_size_ = 0;
    uint32_t records_ = 0;
    uint32_t dropped_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> seen_{UINT32_MAX};
    // Records of cycles not yet seen, oldest first.
    std::vector<uint8_t> waiting_;
    std::thread thread_;
};

// "lossless trace: N records read, M dropped" on stdout.
void report_ring_trace(const ring_trace &ring);

} // namespace qxhost
