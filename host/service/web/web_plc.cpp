/*
 * Turns one hub client's samples and log records into what the page streams send. The client's
 * callback publishes samples into the stream; a reader that takes one there asks frame() for its
 * JSON, which is built once and shared. Log records go another way: poll_log() numbers them into a
 * bounded deque and log_since() copies out those a reader has not seen. Frames and log records
 * have a mutex each.
 */
#include "service/web/web_plc.h"

#include "service/web/web_frames.h"

namespace qxhost {

namespace {

// The page shows the newest records; older ones stay in the service log.
constexpr size_t kKeptLogRecords = 500;

} // namespace

web_plc::web_plc(std::string name, plc_hub &hub)
    : name_(std::move(name)), hub_(hub), client_(hub.connect()),
      log_(hub.plc().api())
{
    client_->on_sample(
        [this](const shared_sample &sample) { stream_.publish(sample); });
}

web_plc::~web_plc()
{
    // The callback captures this, so it is taken off before the stream it publishes into goes.
    client_->on_sample(nullptr);
    stream_.close();
}

const project_description &web_plc::description() const
{
    return hub_.description();
}

uint64_t web_plc::tick_ns() const
{
    return *hub_.plc().api().common_ticktime__;
}

std::shared_ptr<const std::string> web_plc::frame(const shared_sample &sample,
                                                  uint64_t number)
{
    std::lock_guard lock(frame_mutex_);
    // Only the last frame is kept: a reader still at sample 7 after another built 8 builds 7
    // again.
    if (!frame_ || frame_number_ != number) {
        frame_ = std::make_shared<const std::string>(
            sample_json(*sample, number, client_->watch_list()));
        frame_number_ = number;
    }
    return frame_;
}

void web_plc::poll_log()
{
    std::vector<log_record> records = log_.poll();
    if (records.empty())
        return;
    std::lock_guard lock(log_mutex_);
    for (const log_record &record : records) {
        log_records_.push_back(log_json(++log_number_, record));
        // Numbers keep rising as old records drop out: after 620 records the deque holds 121 to
        // 620.
        if (log_records_.size() > kKeptLogRecords)
            log_records_.pop_front();
    }
}

nlohmann::json web_plc::log_since(uint64_t after, uint64_t *newest) const
{
    std::lock_guard lock(log_mutex_);
    nlohmann::json records = nlohmann::json::array();
    *newest = log_number_;
    // The usual case, once per sample and stream: nothing new.
    if (after >= log_number_)
        return records;
    for (const nlohmann::json &record : log_records_) {
        if (record["number"].get<uint64_t>() > after)
            records.push_back(record);
    }
    return records;
}

} // namespace qxhost
