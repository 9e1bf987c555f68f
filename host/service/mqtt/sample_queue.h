// The hand-over from the hubs' threads to the publisher's: a bounded queue
// of samples that never makes the producer wait beyond a short lock. When
// it is full the oldest sample goes, and is counted; the publisher only
// loses intermediate values, since each data message holds what changed
// since the last one it sent.
#pragma once

#include "service/plc_hub.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qxhost {

struct queued_sample {
    // The deliverable's place in the service's list.
    size_t device = 0;
    shared_sample sample;
    // When the hub handed it over, in milliseconds since 1970 UTC.
    uint64_t stamp_ms = 0;
};

class sample_queue {
public:
    explicit sample_queue(size_t capacity);

    void push(queued_sample item);
    // Waits up to timeout for a sample (or wake()), then moves every queued
    // one into *out, oldest first. False when it took none.
    bool take_all(std::vector<queued_sample> *out,
                  std::chrono::milliseconds timeout);
    // Ends a waiting take_all at once.
    void wake();
    uint64_t dropped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    // A ring: count_ items from first_.
    std::vector<queued_sample> ring_;
    size_t first_ = 0;
    size_t count_ = 0;
    uint64_t dropped_ = 0;
    bool woken_ = false;
};

} // namespace qxhost
