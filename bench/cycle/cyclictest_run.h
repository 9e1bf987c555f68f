// Running cyclictest alongside the probe: same period, same loop count,
// its measuring thread pinned to a CPU of its own.
#pragma once

#include "cyclictest_side.h"

#include <cstdint>
#include <string>
#include <thread>

namespace bench {

struct cyclictest_options {
    std::string program;
    int cpu = 3;
    // Real-time: SCHED_FIFO at priority; otherwise normal scheduling.
    bool realtime = true;
    int priority = 40;
    int64_t interval_us = 1000;
    uint32_t loops = 0;
    // Latencies above this many microseconds only count as overflows.
    uint32_t histogram_us = 100000;
};

class cyclictest_run : public cyclictest_side {
public:
    explicit cyclictest_run(cyclictest_options options);
    // Waits for a run still in progress, then removes its files.
    ~cyclictest_run() override;
    cyclictest_run(const cyclictest_run &) = delete;
    cyclictest_run &operator=(const cyclictest_run &) = delete;

    // Starts cyclictest from a thread of its own and returns at once.
    void start();
    // Waits for it to end and reads its histogram; throws on failure.
    latency_summary finish() override;
    // The command line.
    std::string description() const override;

private:
    void wait();

    cyclictest_options options_;
    std::string histogram_path_;
    std::string log_path_;
    std::thread thread_;
    int status_ = -1;
};

} // namespace bench
