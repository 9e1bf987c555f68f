/*
 * Keeps one sample and its running number under a mutex; readers compare that number with their
 * own position to tell what is new.
 */
#include "service/web/sample_stream.h"

#include <chrono>

namespace qxhost {

void sample_stream::publish(shared_sample sample)
{
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(sample);
        ++number_;
    }
    // Notified after the mutex is released, so that a woken reader need not wait for it.
    arrived_.notify_all();
}

void sample_stream::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
}

bool sample_stream::closed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

shared_sample sample_stream::next(stream_position *position, int timeout_ms)
{
    std::unique_lock lock(mutex_);
    const bool newer =
        arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return closed_ || number_ > position->seen; });
    if (!newer || closed_)
        return nullptr;
    // With seen 3 and number_ 7, samples 4, 5 and 6 were skipped: 7 - 3 - 1 = 3. A reader's first
    // sample counts none.
    if (position->seen != 0)
        position->missed += number_ - position->seen - 1;
    position->seen = number_;
    return latest_;
}

uint64_t sample_stream::published() const
{
    std::lock_guard lock(mutex_);
    return number_;
}

} // namespace qxhost
