// A recording of a live run as a scenario that replays it exactly in a
// simulated run (--record FILE): every list of watches and forces handed
// to the runtime, as the actions of the cycle it took effect in; every
// cycle's time stamp that is not one period after the one before; with
// expectations, the values each received sample showed; each Python
// reply with the cycle that first saw it, so a replay needs no Python.
#pragma once

#include "debug/debug_session.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qxhost {

struct recording_options {
    std::string file;
    // Also record the values of the received samples as expectations.
    bool expectations = false;
};

class run_recording {
public:
    // first_tick: __tick before the run's first cycle.
    run_recording(const deliverable &plc, const recording_options &options,
                  uint32_t first_tick, uint64_t period_ns);

    // From the session's hand-overs and the received samples (any thread).
    void applied(const applied_list &list);
    void sample(const debug_sample &sample);
    // A Python reply about to be handed back while __tick was tick: the
    // cycle after it is the first to see it.
    void python_reply(uint32_t tick, const std::string &reply);

    // Writes the file once the PLC has stopped: final_tick is __tick of the
    // stop's final cycle, which is not part of the recording; stamps the
    // time stamp of each tick. False, with a message, when it cannot.
    bool write(uint32_t final_tick, const std::map<uint32_t, int64_t> &stamps,
               std::string *message) const;

    // Hand-overs that met a running cycle: the replay may differ from the
    // first of them on (0: none).
    uint32_t first_inexact_cycle() const;

private:
    struct action {
        uint32_t cycle;
        std::string line;
        // A force of a variable not forced before: a write if it ends in
        // the next cycle.
        const variable_info *fresh_force = nullptr;
    };
    struct value_run {
        uint32_t first = 0;
        uint32_t last = 0;
        std::string value;
    };

    uint32_t cycle_of(uint32_t tick) const { return tick - first_tick_; }
    void actions_for(const applied_list &list, uint32_t cycle);
    std::string text(uint32_t last_cycle,
                     const std::map<uint32_t, int64_t> &stamps) const;

    const deliverable &plc_;
    recording_options options_;
    uint32_t first_tick_;
    uint64_t period_ns_;
    mutable std::mutex mutex_;
    std::vector<std::string> watched_;
    // The forced bytes each variable had in the last hand-over.
    std::map<const variable_info *, std::vector<uint8_t>> forced_;
    std::vector<action> actions_;
    std::map<std::string, value_run> open_runs_;
    std::vector<std::pair<std::string, value_run>> closed_runs_;
    uint32_t inexact_ = 0;
};

} // namespace qxhost
