/*
 * Turns samples into text lines and picks which to show, either by counting them or by comparing
 * each with the one remembered before it. The comparison uses texts when the sample has them and
 * raw bytes otherwise, so skipped samples cost no formatting.
 */
#include "debug/sample_printer.h"

namespace qxhost {

std::string sample_line(const debug_sample &sample)
{
    std::string line = "tick " + std::to_string(sample.tick) + ":";
    for (size_t i = 0; i < sample.values.size(); ++i)
        line.append(" ")
            .append(sample.values[i].name)
            .append("=")
            .append(text_of(sample, i));
    return line;
}

bool sample_printer::same_as_last(const debug_sample &sample) const
{
    if (!shown_)
        return false;
    if (sample.has_texts)
        return sample.values == last_values_;
    if (sample.raw.size() != last_.size())
        return false;
    for (size_t i = 0; i < last_.size(); ++i) {
        // The index is compared too, so exchanging one watched variable for another counts as a
        // change even when the bytes are equal.
        if (sample.raw[i].index != last_[i].index ||
            sample.raw[i].bytes != last_[i].bytes)
            return false;
    }
    return true;
}

std::string sample_printer::line_for(const debug_sample &sample)
{
    if (every_ == 0) {
        if (same_as_last(sample))
            return {};
        if (sample.has_texts)
            last_values_ = sample.values;
        last_.resize(sample.raw.size());
        for (size_t i = 0; i < last_.size(); ++i) {
            last_[i].index = sample.raw[i].index;
            last_[i].bytes.assign(sample.raw[i].bytes.begin(),
                                  sample.raw[i].bytes.end());
        }
        shown_ = true;
    } else if (count_++ % every_ != 0) {
        return {};
    }
    return sample.values.empty() ? std::string() : sample_line(sample);
}

} // namespace qxhost
