// Printing one benchmark run: the figures of both sides, what was left
// out, and the targets, plus one "row:" line for the summary table.
#pragma once

#include "latency_summary.h"
#include "probe_run.h"
#include "schedule.h"

#include <optional>
#include <string>

namespace bench {

struct bench_report {
    std::string label;
    bool realtime = true;
    probe_run run;
    schedule_match match;
    latency_summary ours;
    std::string scheduling;
    std::optional<latency_summary> cyclictest;
    std::string cyclictest_description;
};

void print_report(const bench_report &report);

} // namespace bench
