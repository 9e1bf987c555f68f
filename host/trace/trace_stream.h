// A run's trace files written as the run goes, in constant memory: the VCD
// and the CSV get each cycle as it is recorded, through bounded buffers
// flushed at least once a second, so a killed run keeps what it wrote and
// a viewer can reload the VCD while the run goes on. The timing diagrams
// keep a bounded summary (timing_summary) and are drawn at the end; a
// GTKWave save file goes beside the VCD.
//
// The variables traced are those of the first sample recorded (the watch
// list as the run begins); a variable watched later is not in the files.
#pragma once

#include "debug/debug_session.h"
#include "load/description.h"
#include "trace/timing_summary.h"
#include "trace/trace_csv.h"
#include "trace/trace_outputs.h"
#include "trace/trace_vcd.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxhost {

class trace_stream {
public:
    // Opens the files asked for, before the run: throws std::runtime_error
    // "cannot write PATH" when one cannot be written.
    trace_stream(const trace_files &files,
                 const project_description &description, uint64_t tick_ns);
    trace_stream(const trace_stream &) = delete;
    trace_stream &operator=(const trace_stream &) = delete;

    // Writes one cycle: the sample's values stamped stamp_ns after the
    // start. A sample without values (the wake-up at stop) is not a cycle.
    void record(const debug_sample &sample, int64_t stamp_ns);

    // Ends the files, writes the save file and the diagrams, and names each
    // file on stdout. A file that could not be written is one line on
    // stderr; false then.
    bool finish();

    size_t cycles() const { return cycles_; }

private:
    struct output {
        std::string path;
        std::unique_ptr<char[]> buffer;
        std::ofstream file;
    };
    void begin(const debug_sample &sample);
    size_t channel_of(const debug_sample &sample, size_t i) const;
    void flush_now_and_then();
    bool close(output &out);
    bool write_save_file() const;

    const trace_files &files_;
    const project_description &description_;
    uint64_t tick_ns_;
    std::optional<output> vcd_file_;
    std::optional<output> csv_file_;
    std::optional<vcd_writer> vcd_;
    std::optional<csv_writer> csv_;
    std::optional<timing_summary> summary_;
    std::vector<trace_channel> channels_;
    // Channel of each variable index; -1 for a variable not traced.
    std::vector<int32_t> channel_of_index_;
    std::vector<std::span<const uint8_t>> row_;
    size_t cycles_ = 0;
    int64_t first_ns_ = 0;
    int64_t last_ns_ = 0;
    int64_t flushed_at_ = 0;
    bool begun_ = false;
};

} // namespace qxhost
