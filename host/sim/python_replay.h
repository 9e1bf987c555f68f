// Python replies of a recording handed to a simulated run, without Python:
// a thread of the host's takes each request as a Python thread would, and
// hands back the recorded reply exactly before the cycle the recording
// names. The simulated run waits, after a cycle, until a request it queued
// has been taken, and, before a cycle, until its reply is in place, so no
// cycle ever meets the exchange lock held and the replay is the same on
// every run.
#pragma once

#include "load/deliverable.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxhost {

class python_replay {
public:
    // Resolves the exports it needs; throws std::runtime_error without them.
    explicit python_replay(deliverable &plc);
    // Once the PLC has stopped: lets the thread end and joins it.
    ~python_replay();
    python_replay(const python_replay &) = delete;
    python_replay &operator=(const python_replay &) = delete;

    // After each cycle (the PLC running): a request the cycle queued is
    // taken before this returns.
    void after_cycle();
    // Before a cycle: the pending request gets reply, in place before this
    // returns. False when no request was pending.
    bool deliver(const std::string &reply);

private:
    using iterator = char *(*)(const char *, void **);
    using lock_call = int (*)();
    using unlock_call = void (*)();

    void serve();
    // The eval records' PHASE cells, read under the exchange lock.
    bool any_queued();
    bool answered(const void *record);
    bool holding();

    iterator next_;
    lock_call lock_;
    unlock_call unlock_;
    // Where each eval block's PHASE lies, from the debug table.
    std::vector<const int32_t *> phases_;
    const void *record_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool reply_ready_ = false;
    bool ended_ = false;
    bool finished_ = false;
    std::string reply_;
    std::thread thread_;
};

} // namespace qxhost
