// Hand-made recordings for the trace writers' tests: samples built from
// value texts, as the debug session would decode them.
#pragma once

#include "trace/trace_recorder.h"
#include "values/value_text.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qxtest {

struct traced_value {
    std::string name;
    uint32_t type_code;
    std::string text;
};

// A sample of tick holding the values, each as its sampled bytes.
inline qxhost::debug_sample sample_of(uint32_t tick,
                                      const std::vector<traced_value> &values)
{
    qxhost::debug_sample sample{tick, {}};
    for (const traced_value &value : values) {
        std::vector<uint8_t> bytes =
            qxhost::parse_value(value.type_code, value.text);
        bytes.resize(qxhost::sampled_size(value.type_code, bytes[0]));
        sample.values.push_back(
            {value.name, qxhost::format_value(value.type_code, bytes)});
        sample.raw.push_back({value.type_code, std::move(bytes)});
    }
    return sample;
}

constexpr int64_t kMs = 1'000'000;

// Two BOOLs and an INT over four cycles 20 ms apart, the fourth after a
// missed cycle: IN_A 0 1 1 0, IN_B 0 0 1 1, COUNT 0 0 -2 300.
inline qxhost::trace_recorder two_bools_and_an_int()
{
    qxhost::trace_recorder trace("fixture", 20 * kMs);
    const char *a[] = {"FALSE", "TRUE", "TRUE", "FALSE"};
    const char *b[] = {"FALSE", "FALSE", "TRUE", "TRUE"};
    const char *count[] = {"0", "0", "-2", "300"};
    const uint32_t ticks[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i)
        trace.record(sample_of(ticks[i], {{"IN_A", QX_BOOL, a[i]},
                                          {"IN_B", QX_BOOL, b[i]},
                                          {"COUNT", QX_INT, count[i]}}),
                     ticks[i] * 20 * kMs);
    return trace;
}

} // namespace qxtest
