// The host threads of the stress test, each one kind of host traffic.
#pragma once

#include "load/deliverable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace stress {

// The loaded library and what the threads need of it.
struct target {
    explicit target(const std::string &library);
    int16_t count() const;

    std::unique_ptr<qxhost::deliverable> owned;
    qxhost::deliverable &lib;
    char *(*python_iterator)(const char *, void **) = nullptr;
    void *sample_buffer = nullptr;
    uint32_t sample_capacity = 0;
};

struct figures {
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> samples{0};
    std::atomic<uint64_t> sample_bytes{0};
    std::atomic<uint64_t> sample_byte_sum{0};
    std::atomic<uint64_t> watch_edits{0};
    std::atomic<uint64_t> log_writes{0};
    std::atomic<uint64_t> log_reads{0};
    std::atomic<uint64_t> python_calls{0};
    std::atomic<uint64_t> python_texts{0};
    std::atomic<uint64_t> restarts{0};
    std::atomic<uint64_t> trace_records{0};
    std::atomic<uint64_t> trace_dropped{0};
    std::atomic<uint64_t> trace_configurations{0};
    long rss_start_kib = 0;
    long rss_after_load_kib = 0;
    long rss_end_kib = 0;

    void fault(const std::string &what);
    void print(double seconds) const;

    std::mutex faults_lock;
    std::vector<std::string> faults;
};

void edit_watch_list(target &t, const std::atomic<bool> &done, figures &f);
// Until GetDebugData fails (the library has stopped).
void read_samples(target &t, figures &f);
void write_log(target &t, int writer, const std::atomic<bool> &done,
               figures &f);
void read_log(target &t, const std::atomic<bool> &done, figures &f);
void answer_python(target &t, const std::atomic<bool> &done, figures &f);
// Drains the cycle trace of every variable, reconfiguring it now and then
// between a shallow ring (which overflows) and a deep one.
void read_trace(target &t, const std::atomic<bool> &done, figures &f);

} // namespace stress
