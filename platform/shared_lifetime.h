// Use counting for OS objects that other threads may still be using when
// the object is closed. The state word lives in a backend's fields and is
// only ever reached atomically. Shared by the backends; not part of the API.
#pragma once

#include "platform.h"

#include <atomic>
#include <cstdint>

namespace plat_detail {

constexpr uint32_t kOpen = 1; // accepting new users
constexpr uint32_t kLive = 2; // OS resources exist
constexpr uint32_t kUser = 4; // one user

// Becomes a user of an open object; false once it is closed.
inline bool enter(uint32_t &state)
{
    std::atomic_ref shared{state};
    uint32_t seen = shared.load(std::memory_order_acquire);
    do {
        if (!(seen & kOpen))
            return false;
    } while (!shared.compare_exchange_weak(seen, seen + kUser,
                                           std::memory_order_acq_rel,
                                           std::memory_order_acquire));
    return true;
}

// Stops being a user; true when the caller is the last user of a closed
// object and must release its OS resources, then call released().
inline bool leave(uint32_t &state)
{
    uint32_t now =
        std::atomic_ref{state}.fetch_sub(kUser, std::memory_order_acq_rel) -
        kUser;
    return now == kLive;
}

// Called by a user: no new users from now on.
inline void shut(uint32_t &state)
{
    std::atomic_ref{state}.fetch_and(~kOpen, std::memory_order_acq_rel);
}

inline void released(uint32_t &state)
{
    std::atomic_ref{state}.store(0, std::memory_order_release);
}

// Before an object is created anew: its last users from the earlier life
// are on their way out (closing woke them); wait until they released it.
inline void wait_until_released(uint32_t &state)
{
    while (std::atomic_ref{state}.load(std::memory_order_acquire) & kLive)
        plat_thread_yield();
}

inline void opened(uint32_t &state)
{
    std::atomic_ref{state}.store(kOpen | kLive, std::memory_order_release);
}

} // namespace plat_detail
