// One deliverable as the web monitor serves it: its own hub client (whose
// watches are the page's watch table and whose forces the web's), the
// stream of its samples, the frames built from them (once per sample,
// however many pages read it), and the newest records of its message log.
#pragma once

#include "debug/log_reader.h"
#include "service/plc_hub.h"
#include "service/web/sample_stream.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace qxhost {

class web_plc {
public:
    web_plc(std::string name, plc_hub &hub);
    // Ends the callback, then closes the stream.
    ~web_plc();
    web_plc(const web_plc &) = delete;
    web_plc &operator=(const web_plc &) = delete;

    const std::string &name() const { return name_; }
    hub_client &client() { return *client_; }
    sample_stream &stream() { return stream_; }
    const project_description &description() const;
    bool running() const { return hub_.running(); }
    uint64_t cycles() const { return hub_.samples_published(); }
    uint64_t tick_ns() const;

    // The frame of sample number (see sample_json), built by the first
    // reader that asks for it.
    std::shared_ptr<const std::string> frame(const shared_sample &sample,
                                             uint64_t number);

    // Takes the log records added since the last look (one thread only).
    void poll_log();
    // Records numbered above after, oldest first, as a JSON array; the
    // number of the newest into *newest.
    nlohmann::json log_since(uint64_t after, uint64_t *newest) const;

private:
    std::string name_;
    plc_hub &hub_;
    std::unique_ptr<hub_client> client_;
    sample_stream stream_;
    std::mutex frame_mutex_;
    uint64_t frame_number_ = 0;
    std::shared_ptr<const std::string> frame_;
    log_reader log_;
    mutable std::mutex log_mutex_;
    std::deque<nlohmann::json> log_records_;
    uint64_t log_number_ = 0;
};

} // namespace qxhost
