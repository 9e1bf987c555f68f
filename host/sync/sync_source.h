// A simulated external sync signal: events on a steady schedule, each
// reported to the deliverable through align_tick, while its cycles are
// watched through their time stamps.
#pragma once

#include "quabrix.h"
#include "sync/sync_report.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace qxhost {

// What the source uses of a deliverable: align_tick, its clock
// (PLC_GetTime), __tick and the cycle's stamp __CURRENT_TIME.
struct sync_target {
    void (*align)(int32_t phase_percent) = nullptr;
    void (*clock)(IEC_TIME *now) = nullptr;
    const uint32_t *tick = nullptr;
    const IEC_TIME *cycle_stamp = nullptr;
};

struct sync_schedule {
    double period_ms = 0;
    int phase_percent = 0;
    // Sync events of the calibration beyond the first.
    int calibration = 4;
    // End the events after this many seconds; not positive: at stop().
    double seconds = 0;
};

class sync_source {
public:
    // Starts both threads: calibration + 1 events call align(-1), every
    // later one align(phase_percent); aligning, when given, is called just
    // before the first of those.
    sync_source(const sync_target &target, const sync_schedule &schedule,
                std::function<void()> aligning = {});
    ~sync_source();
    sync_source(const sync_source &) = delete;
    sync_source &operator=(const sync_source &) = delete;

    // Ends both threads and hands over what they saw.
    sync_timeline stop();
    uint64_t events_sent() const { return events_sent_.load(); }

private:
    void send_events();
    void watch_cycles();
    int64_t clock_ns() const;
    uint32_t tick() const;
    // Waits until deadline; false when stop() came first.
    bool sleep_until(int64_t deadline_ns);

    const sync_target target_;
    const sync_schedule schedule_;
    const std::function<void()> aligning_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> events_sent_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    sync_timeline timeline_;
    std::thread events_;
    std::thread cycles_;
};

} // namespace qxhost
