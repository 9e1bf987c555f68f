// Which samples to show an engineer, one line each.
#pragma once

#include "debug/debug_session.h"

#include <cstdint>
#include <string>

namespace qxhost {

class sample_printer {
public:
    // every = N shows every Nth sample; 0 shows a sample only when a value
    // (or the set of watched variables) differs from the last one shown.
    explicit sample_printer(uint32_t every) : every_(every) {}

    // The line to show for this sample, or empty. Samples without values
    // are never shown; values are formatted only for a line shown.
    std::string line_for(const debug_sample &sample);

private:
    uint32_t every_;
    bool same_as_last(const debug_sample &sample) const;

    uint64_t count_ = 0;
    // The last sample seen: by text when decoded with texts, else by
    // variable and bytes.
    std::vector<named_value> last_values_;
    std::vector<sampled_value> last_;
    bool shown_ = false;
};

// "tick 57: IN_A=TRUE IN_B=TRUE AND_OUT1=TRUE".
std::string sample_line(const debug_sample &sample);

} // namespace qxhost
