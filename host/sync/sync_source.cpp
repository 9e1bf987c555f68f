#include "sync/sync_source.h"

#include "clock/host_clock.h"
#include "clock/nanoseconds.h"

#include <utility>

namespace qxhost {

namespace {

// The stamp of the last cycle, read until two readings agree, since the PLC
// thread writes its two halves one after the other.
IEC_TIME stable_stamp(const IEC_TIME *stamp)
{
    IEC_TIME first{};
    IEC_TIME second{__atomic_load_n(&stamp->tv_sec, __ATOMIC_RELAXED),
                    __atomic_load_n(&stamp->tv_nsec, __ATOMIC_RELAXED)};
    do {
        first = second;
        second = {__atomic_load_n(&stamp->tv_sec, __ATOMIC_RELAXED),
                  __atomic_load_n(&stamp->tv_nsec, __ATOMIC_RELAXED)};
    } while (first.tv_sec != second.tv_sec || first.tv_nsec != second.tv_nsec);
    return second;
}

} // namespace

sync_source::sync_source(const sync_target &target,
                         const sync_schedule &schedule,
                         std::function<void()> aligning)
    : target_(target), schedule_(schedule), aligning_(std::move(aligning))
{
    timeline_.sync_period_ns =
        static_cast<int64_t>(schedule.period_ms * kNanosPerMillisecond + 0.5);
    cycles_ = std::thread([this] { watch_cycles(); });
    events_ = std::thread([this] { send_events(); });
}

sync_source::~sync_source() { stop(); }

sync_timeline sync_source::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    if (events_.joinable())
        events_.join();
    if (cycles_.joinable())
        cycles_.join();
    return timeline_;
}

bool sync_source::sleep_until(int64_t deadline_ns)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return wait_until(wake_, lock, deadline_ns,
                      [this] { return stopping_.load(); });
}

void sync_source::send_events()
{
    const int64_t start = now_ns();
    const int64_t end = schedule_.seconds > 0
                            ? start + nanoseconds_of_seconds(schedule_.seconds)
                            : INT64_MAX;
    const uint64_t calibrating =
        static_cast<uint64_t>(schedule_.calibration) + 1;
    for (uint64_t event = 0;; ++event) {
        const int64_t due =
            start + static_cast<int64_t>(event) * timeline_.sync_period_ns;
        if (due >= end || !sleep_until(due))
            return;
        const bool aligned = event >= calibrating;
        if (event == calibrating && aligning_)
            aligning_();
        if (aligned)
            timeline_.aligned_syncs.push_back(clock_ns());
        target_.align(aligned ? schedule_.phase_percent : -1);
        events_sent_.fetch_add(1);
    }
}

int64_t sync_source::clock_ns() const
{
    IEC_TIME now{};
    target_.clock(&now);
    return nanoseconds_of(now);
}

uint32_t sync_source::tick() const
{
    return __atomic_load_n(target_.tick, __ATOMIC_RELAXED);
}

// Each cycle stamps itself from the deliverable's clock, then advances
// __tick. Polling the stamp every 100 us sees every cycle of a tick of a few
// milliseconds or more, and the stamps, unlike the moments they are seen,
// carry no delay of this thread's. A reading during which the tick moved is
// left for the next poll.
void sync_source::watch_cycles()
{
    int64_t last = nanoseconds_of(stable_stamp(target_.cycle_stamp));
    while (!stopping_.load()) {
        const uint32_t before = tick();
        const int64_t stamp = nanoseconds_of(stable_stamp(target_.cycle_stamp));
        const uint32_t after = tick();
        if (before == after && stamp != last) {
            timeline_.cycles.push_back({stamp, after});
            last = stamp;
        }
        sleep_us(100);
    }
}

} // namespace qxhost
