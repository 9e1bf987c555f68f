// A progress line for a long simulated run on a terminal: cycles done,
// program time, rate and the expected end, rewritten in place on stderr
// about twice a second and cleared at the end.
#pragma once

#include <cstdint>

namespace qxhost {

class progress_line {
public:
    progress_line(uint32_t cycles, uint64_t period_ns);
    progress_line(const progress_line &) = delete;
    progress_line &operator=(const progress_line &) = delete;
    ~progress_line();

    // After each cycle; reads the clock only now and then.
    void update(uint32_t cycle);

private:
    void show(uint32_t cycle, int64_t now);

    uint32_t cycles_;
    uint64_t period_ns_;
    int64_t started_;
    int64_t shown_at_;
    bool shown_ = false;
};

} // namespace qxhost
