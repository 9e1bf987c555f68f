// The time stamp of every cycle of a real-time run, from the runtime's
// cycle trace (QX_TRACE_CYCLE_TIME): the PLC thread records each cycle's
// __CURRENT_TIME, and a thread of the host's drains them, so that a
// recording knows the stamps of the cycles whose samples it missed too.
#pragma once

#include "load/deliverable.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qxhost {

class cycle_stamps {
public:
    // Configures the runtime's trace; before startPLC. Throws
    // std::runtime_error when the runtime refuses it.
    explicit cycle_stamps(const deliverable &plc);
    cycle_stamps(const cycle_stamps &) = delete;
    cycle_stamps &operator=(const cycle_stamps &) = delete;
    ~cycle_stamps();

    // Drains on a thread of its own until finish().
    void start();
    // Once the PLC has stopped: drains the rest and stops the trace.
    void finish();

    // Each tick's stamp in nanoseconds of __CURRENT_TIME, after finish().
    const std::map<uint32_t, int64_t> &by_tick() const { return stamps_; }
    // Records the ring dropped (the host fell far behind).
    uint32_t dropped() const { return dropped_; }

private:
    bool drain();

    const exports &api_;
    std::vector<uint8_t> buffer_;
    std::map<uint32_t, int64_t> stamps_;
    uint32_t dropped_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace qxhost
