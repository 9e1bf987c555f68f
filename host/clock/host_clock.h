// The host's one clock: the platform's monotonic nanoseconds, which the live
// and real-time runs, the sync source and the statistics all read, and the
// sleeps and waits measured on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qxhost {

int64_t now_ns();

// Whether seconds have passed since start_ns; never when seconds is not
// positive (a run without an end).
bool seconds_passed(int64_t start_ns, double seconds);

void sleep_ms(uint32_t milliseconds);
// A sleep shorter than the platform's whole milliseconds, for polling.
void sleep_us(uint32_t microseconds);

// Waits on wake (lock held) until deadline_ns on this clock, or until stop()
// holds; false when stop() came first.
template <class Stop>
bool wait_until(std::condition_variable &wake,
                std::unique_lock<std::mutex> &lock, int64_t deadline_ns,
                Stop stop)
{
    for (int64_t left; (left = deadline_ns - now_ns()) > 0;) {
        if (wake.wait_for(lock, std::chrono::nanoseconds(left), stop))
            return false;
    }
    return !stop();
}

} // namespace qxhost
