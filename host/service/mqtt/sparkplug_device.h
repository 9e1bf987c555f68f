// One deliverable as a Sparkplug device: the metrics of its birth (every
// variable with name, alias, datatype and value) and of its data messages
// (the variables that changed since they were last published, REAL and
// LREAL only once they moved past the deadband). A metric's alias is the
// variable's index.
#pragma once

#include "debug/debug_session.h"
#include "service/mqtt/sparkplug_values.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qxhost::sparkplug {

class device_metrics {
public:
    // description outlives this.
    device_metrics(const project_description &description, double deadband);

    // Adds every variable's metric to payload: its value in sample, null
    // when the sample (or sample itself) lacks it; remembers each value as
    // published.
    void add_birth(const debug_sample *sample, uint64_t stamp_ms,
                   Payload *payload);
    // Adds, by alias alone, the metric of each variable whose value in
    // sample differs from the one last published, and remembers those.
    // False when none changed.
    bool add_changes(const debug_sample &sample, uint64_t stamp_ms,
                     Payload *payload);

    const project_description &description() const { return description_; }

private:
    struct published {
        bool known = false;
        std::vector<uint8_t> bytes;
    };

    bool moved(const variable_info &variable, const published &last,
               const std::vector<uint8_t> &now) const;

    const project_description &description_;
    double deadband_;
    std::map<uint32_t, const variable_info *> variables_;
    // By variable index.
    std::map<uint32_t, published> last_;
};

// The seq of a node's messages: 0 to 255, wrapping; NBIRTH takes 0.
class sequence {
public:
    void restart() { next_ = 0; }
    uint64_t take()
    {
        const uint64_t taken = next_;
        next_ = (next_ + 1) % 256;
        return taken;
    }

private:
    uint64_t next_ = 0;
};

} // namespace qxhost::sparkplug
