// Test seams shared by the backends: a replaceable wall clock, a record of
// the last timer arming and an observer of file calls. None changes what
// the calls do.
#include "test_seams.h"

#include <atomic>

namespace {

std::atomic<plat_wall_clock_source> installed_source{nullptr};
std::atomic<plat_file_observer> installed_observer{nullptr};

} // namespace

void plat_set_wall_clock_source(plat_wall_clock_source source)
{
    installed_source.store(source, std::memory_order_release);
}

void plat_timer_last_arming(const plat_timer *timer,
                            uint64_t *first_delay_100ns, uint32_t *period_ms)
{
    plat_detail::timer_arming &arming = plat_detail::arming_of(timer);
    *first_delay_100ns = std::atomic_ref{arming.first_delay_100ns}.load(
        std::memory_order_relaxed);
    *period_ms =
        std::atomic_ref{arming.period_ms}.load(std::memory_order_relaxed);
}

void plat_set_file_observer(plat_file_observer observer)
{
    installed_observer.store(observer, std::memory_order_release);
}

namespace plat_detail {

void report_file_call(const plat_file_event &event)
{
    if (plat_file_observer observer =
            installed_observer.load(std::memory_order_acquire))
        observer(&event);
}

plat_wall_clock_source wall_clock_source()
{
    return installed_source.load(std::memory_order_acquire);
}

void record_arming(timer_arming &arming, uint64_t first_delay_100ns,
                   uint32_t period_ms)
{
    std::atomic_ref{arming.first_delay_100ns}.store(first_delay_100ns,
                                                    std::memory_order_relaxed);
    std::atomic_ref{arming.period_ms}.store(period_ms,
                                            std::memory_order_relaxed);
}

} // namespace plat_detail
