/*
 * Plays the host's side of the Python exchange from recorded replies, with a worker thread that
 * serve() runs and the cycle thread that calls after_cycle() and deliver(). The two meet through
 * mutex_ and changed_: serve() raises holding_ once it has a request, then sleeps until deliver()
 * leaves a reply or the destructor sets ended_. The PHASE cells belong to the program, so they are
 * read under its own exchange lock instead, and the cycle thread polls them to learn when a
 * request is taken or a reply has arrived.
 */
#include "sim/python_replay.h"

#include "quabrix.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace qxhost {

namespace {

void *resolved(deliverable &plc, const char *name)
{
    void *symbol = plc.symbol(name);
    if (!symbol)
        throw std::runtime_error(
            std::string("replaying Python replies needs the export ") + name);
    return symbol;
}

// The phases of an eval record as its PHASE member shows them.
constexpr int32_t kQueued = 1;
constexpr int32_t kWithHost = 2;

// The PHASE cell of every eval block instance (one with PHASE and XFER
// members), in table order.
std::vector<const int32_t *> phase_cells(const deliverable &plc)
{
    const project_description &description = plc.description();
    std::vector<const int32_t *> cells;
    for (const variable_info &variable : description.variables) {
        const std::string suffix = ".PHASE";
        const std::string &name = variable.name;
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) !=
                0 ||
            variable.type_code != QX_DINT)
            continue;
        // Six is the length of ".PHASE": for "A.PHASE" the instance is "A", and the cell counts
        // only if "A.XFER" exists too.
        const std::string instance = name.substr(0, name.size() - 6);
        if (!description.find(instance + ".XFER"))
            continue;
        cells.push_back(static_cast<const int32_t *>(
            plc.api().dbgvardsc[variable.index].cell));
    }
    return cells;
}

} // namespace

python_replay::python_replay(deliverable &plc)
    : next_(reinterpret_cast<iterator>(resolved(plc, "PythonIterator"))),
      lock_(reinterpret_cast<lock_call>(resolved(plc, "LockPython"))),
      unlock_(reinterpret_cast<unlock_call>(resolved(plc, "UnLockPython"))),
      phases_(phase_cells(plc))
{
}

python_replay::~python_replay()
{
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Takes requests as the host's Python thread does, and answers each with
// the reply deliver() gives; ends when the runtime ends the loop.
void python_replay::serve()
{
    std::string sending;
    const char *result = nullptr;
    for (;;) {
        void *record = nullptr;
        char *text = next_(result, &record);
        // next_ runs before the mutex is taken, so holding() and deliver() can still lock it while
        // the call is in progress.
        std::unique_lock lock(mutex_);
        record_ = record;
        if (!text) {
            finished_ = true;
            changed_.notify_all();
            return;
        }
        holding_ = true;
        changed_.notify_all();
        // The condition is tested under the lock, so a reply or an end signalled before the wait
        // begins is not missed.
        changed_.wait(lock, [this] { return reply_ready_ || ended_; });
        holding_ = false;
        // Without a reply the loop still goes round with null; the thread leaves only when next_
        // returns null.
        result = nullptr;
        if (reply_ready_) {
            reply_ready_ = false;
            // The thread's own copy keeps the pointer given to next_ valid while deliver() may
            // assign reply_ again.
            sending = reply_;
            result = sending.c_str();
        }
    }
}

bool python_replay::any_queued()
{
    if (lock_() != 0)
        return false;
    const bool queued =
        std::any_of(phases_.begin(), phases_.end(),
                    [](const int32_t *phase) { return *phase == kQueued; });
    unlock_();
    return queued;
}

// The record's PHASE is the nearest PHASE cell at or after its start.
bool python_replay::answered(const void *record)
{
    // With a record at 1000 and cells at 980, 1016 and 1100, the choice is 1016.
    const int32_t *phase = nullptr;
    const auto *start = static_cast<const uint8_t *>(record);
    for (const int32_t *cell : phases_) {
        const auto *at = reinterpret_cast<const uint8_t *>(cell);
        if (at >= start &&
            (!phase || at < reinterpret_cast<const uint8_t *>(phase)))
            phase = cell;
    }
    // No cell or no lock counts as answered, which keeps deliver() from polling without end.
    if (!phase || lock_() != 0)
        return true;
    const bool done = *phase != kWithHost;
    unlock_();
    return done;
}

bool python_replay::holding()
{
    std::lock_guard lock(mutex_);
    return holding_ || finished_;
}

void python_replay::after_cycle()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { serve(); });
    // holding() is also true once serve() has finished, so a request left queued at the end cannot
    // keep this loop going.
    while (any_queued() && !holding())
        std::this_thread::yield();
}

bool python_replay::deliver(const std::string &reply)
{
    const void *record = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!holding_)
            return false;
        reply_ = reply;
        reply_ready_ = true;
        record = record_;
    }
    // mutex_ is released by now, since serve() needs it to wake and pass the reply on.
    changed_.notify_all();
    while (!answered(record))
        std::this_thread::yield();
    return true;
}

} // namespace qxhost
