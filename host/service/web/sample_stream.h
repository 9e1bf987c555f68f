// The newest sample of one deliverable, handed to any number of readers
// (the web monitor's event streams) without ever waiting for one: the hub's
// thread only stores it and wakes them. A reader that falls behind skips
// to the newest sample and counts the ones it missed.
#pragma once

#include "service/plc_hub.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qxhost {

// One reader's place in the stream.
struct stream_position {
    // Number of the last sample taken (0: none yet).
    uint64_t seen = 0;
    // Samples published after the first taken that this reader skipped.
    uint64_t missed = 0;
};

class sample_stream {
public:
    // Any thread (the hub's): stores the sample as number published()+1.
    void publish(shared_sample sample);
    // Wakes every reader; from now on next() gives nothing.
    void close();
    bool closed() const;

    // Waits up to timeout_ms for a sample newer than position->seen and
    // takes the newest, moving the position; null on timeout or close.
    shared_sample next(stream_position *position, int timeout_ms);
    uint64_t published() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    shared_sample latest_;
    uint64_t number_ = 0;
    bool closed_ = false;
};

} // namespace qxhost
