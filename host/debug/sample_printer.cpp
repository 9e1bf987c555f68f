#include "debug/sample_printer.h"

namespace qxhost {

std::string sample_line(const debug_sample &sample)
{
    std::string line = "tick " + std::to_string(sample.tick) + ":";
    for (const named_value &value : sample.values)
        line += " " + value.name + "=" + value.value;
    return line;
}

std::string sample_printer::line_for(const debug_sample &sample)
{
    if (every_ == 0) {
        if (sample.values == last_)
            return {};
        last_ = sample.values;
    } else if (count_++ % every_ != 0) {
        return {};
    }
    return sample.values.empty() ? std::string() : sample_line(sample);
}

} // namespace qxhost
