/*
 * A fixed ring under one mutex: push overwrites the oldest item when full, and take_all empties
 * the ring in order after waiting on the condition variable.
 */
#include "service/mqtt/sample_queue.h"

namespace qxhost {

// At least one slot, since the ring's size is a divisor below.
sample_queue::sample_queue(size_t capacity) : ring_(capacity ? capacity : 1) {}

void sample_queue::push(queued_sample item)
{
    // The dropped sample is let go outside the lock.
    queued_sample dropped;
    {
        std::lock_guard lock(mutex_);
        if (count_ == ring_.size()) {
            dropped = std::move(ring_[first_]);
            first_ = (first_ + 1) % ring_.size();
            --count_;
            ++dropped_;
        }
        // With 4 slots, first_ 3 and count_ 2, the item lands in slot (3 + 2) % 4 = 1.
        ring_[(first_ + count_) % ring_.size()] = std::move(item);
        ++count_;
    }
    ready_.notify_one();
}

bool sample_queue::take_all(std::vector<queued_sample> *out,
                            std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return count_ > 0 || woken_; });
    // The flag stays set until here, so a wake() that comes before the wait still ends it.
    woken_ = false;
    const size_t taken = count_;
    for (; count_ > 0; --count_) {
        out->push_back(std::move(ring_[first_]));
        first_ = (first_ + 1) % ring_.size();
    }
    return taken > 0;
}

void sample_queue::wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    ready_.notify_one();
}

uint64_t sample_queue::dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace qxhost
