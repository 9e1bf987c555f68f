/*
 * Writes a run's traces while it is going on. The constructor opens the files, the first recorded
 * sample fixes the channels and creates the writers through begin, and record then hands one
 * reused row to the VCD, the CSV and the diagram summary. finish ends and closes the streamed
 * files before it draws the diagrams and writes the save file. Both constructor references are
 * kept, so the options and the description must outlive the stream.
 */
#include "trace/trace_stream.h"

#include "clock/host_clock.h"
#include "trace/gtkwave_save.h"

#include <cstdio>
#include <stdexcept>

namespace qxhost {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr int64_t kFlushEveryNs = 1'000'000'000;
// The clock is read every so many cycles, not every one.
constexpr size_t kCyclesBetweenLooks = 64;

void report(const std::string &path, size_t cycles)
{
    std::printf("wrote %s (%zu cycles)\n", path.c_str(), cycles);
}

} // namespace

trace_stream::trace_stream(const trace_files &files,
                           const project_description &description,
                           uint64_t tick_ns)
    : files_(files), description_(description), tick_ns_(tick_ns),
      channel_of_index_(description.variables.size(), -1)
{
    // Done before any open, since opening truncates: one bad path then leaves the contents of the
    // others intact.
    check_trace_paths(files);
    const auto open = [](std::optional<output> &out, const std::string &path) {
        if (path.empty())
            return;
        out.emplace();
        out->path = path;
        out->buffer = std::make_unique<char[]>(kBufferBytes);
        // The buffer is set before the open because some standard libraries ignore it afterwards.
        // It is declared ahead of file in output, so it outlives the stream that uses it.
        out->file.rdbuf()->pubsetbuf(out->buffer.get(), kBufferBytes);
        out->file.open(path, std::ios::binary | std::ios::trunc);
        if (!out->file)
            throw std::runtime_error("cannot write " + path);
    };
    open(vcd_file_, files.vcd);
    open(csv_file_, files.csv);
    flushed_at_ = now_ns();
}

// The channels are the first sample's variables, in its order.
void trace_stream::begin(const debug_sample &sample)
{
    begun_ = true;
    for (size_t i = 0; i < sample.values.size() && i < sample.raw.size(); ++i) {
        const variable_info *variable =
            description_.find(sample.values[i].name);
        // A name the description lacks gets no channel, and a repeated one keeps its first.
        if (!variable || channel_of_index_[variable->index] >= 0)
            continue;
        channel_of_index_[variable->index] =
            static_cast<int32_t>(channels_.size());
        channels_.push_back({variable->name, sample.raw[i].type_code});
    }
    row_.resize(channels_.size());
    const std::string &name = description_.deliverable;
    if (vcd_file_) {
        vcd_.emplace(vcd_file_->file, name, tick_ns_, channels_, std::nullopt);
        vcd_file_->file.flush();
    }
    if (csv_file_) {
        csv_.emplace(csv_file_->file, channels_);
        // The constructor has just written the header row; flushing shows it to readers without
        // waiting for the buffer to fill.
        csv_file_->file.flush();
    }
    if (!files_.svg.empty() || !files_.png.empty())
        summary_.emplace(name, tick_ns_, channels_);
}

// Uses the sample's own variable index where it has one and looks the name up otherwise. SIZE_MAX
// means not traced; it fails the range test in record, which drops the value.
size_t trace_stream::channel_of(const debug_sample &sample, size_t i) const
{
    uint32_t index = sample.raw[i].index;
    if (index == kNoIndex) {
        const variable_info *variable =
            description_.find(sample.values[i].name);
        if (!variable)
            return SIZE_MAX;
        index = variable->index;
    }
    const int32_t channel =
        index < channel_of_index_.size() ? channel_of_index_[index] : -1;
    return channel < 0 ? SIZE_MAX : static_cast<size_t>(channel);
}

void trace_stream::record(const debug_sample &sample, int64_t stamp_ns)
{
    if (sample.raw.empty())
        return;
    if (!begun_)
        begin(sample);
    // Clears the last cycle's spans, so a variable missing from this sample counts as not sampled
    // instead of pointing at bytes of an earlier one.
    for (std::span<const uint8_t> &value : row_)
        value = {};
    for (size_t i = 0; i < sample.raw.size(); ++i) {
        const size_t channel = channel_of(sample, i);
        // The row only borrows the sample's bytes, which must stay valid until the writers below
        // return.
        if (channel < row_.size())
            row_[channel] = sample.raw[i].bytes;
    }
    const trace_row row{sample.tick, stamp_ns, row_};
    if (vcd_)
        vcd_->write(row);
    if (csv_)
        csv_->write(row);
    if (summary_)
        summary_->add(row);
    if (cycles_++ == 0)
        first_ns_ = stamp_ns;
    last_ns_ = stamp_ns;
    if (cycles_ % kCyclesBetweenLooks == 0)
        flush_now_and_then();
}

void trace_stream::flush_now_and_then()
{
    const int64_t now = now_ns();
    if (now - flushed_at_ < kFlushEveryNs)
        return;
    flushed_at_ = now;
    if (vcd_file_)
        vcd_file_->file.flush();
    if (csv_file_)
        csv_file_->file.flush();
}

bool trace_stream::close(output &out)
{
    // Closing writes out what is still buffered, so the state is tested only afterwards.
    out.file.close();
    if (!out.file) {
        std::fprintf(stderr, "quabrix-host: cannot write %s\n",
                     out.path.c_str());
        return false;
    }
    report(out.path, cycles_);
    return true;
}

bool trace_stream::write_save_file() const
{
    const std::string save = gtkwave_save_path(vcd_file_->path);
    // The last cycle counts as one tick long: stamps from 0 to 90 ms with a 10 ms tick span 100
    // ms.
    const int64_t span =
        cycles_ ? last_ns_ - first_ns_ + static_cast<int64_t>(tick_ns_) : 0;
    const bool written = write_text_file(save, [&](std::ostream &out) {
        write_gtkwave_save(out, vcd_file_->path, description_.deliverable,
                           tick_ns_, span, channels_);
    });
    if (written)
        std::printf("wrote %s\n", save.c_str());
    return written;
}

bool trace_stream::finish()
{
    // A run without samples still needs its writers: vcd_ is used below, and the CSV gets its
    // header row.
    if (!begun_)
        begin(debug_sample{});
    bool written = true;
    if (vcd_file_) {
        vcd_->finish(cycles_);
        // The call stands before written so that short-circuiting cannot skip it after an earlier
        // failure; the steps below do the same.
        written = close(*vcd_file_) && written;
    }
    if (csv_file_)
        written = close(*csv_file_) && written;
    if (summary_)
        written = write_diagram_files(*summary_, files_) && written;
    if (vcd_file_)
        written = write_save_file() && written;
    std::fflush(stdout);
    return written;
}

} // namespace qxhost
