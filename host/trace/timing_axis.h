// The time axis of a timing diagram: evenly spaced marks at round numbers
// of seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct axis_mark {
    int64_t time_ns = 0;
    std::string label; // seconds: "0", "0.5", "12"
};

// Marks at multiples of 1, 2 or 5 times a power of ten seconds, at most
// about max_marks of them, within [start_ns, end_ns].
std::vector<axis_mark> axis_marks(int64_t start_ns, int64_t end_ns,
                                  int max_marks);

// A number in at most six significant digits: 0.25, -32768, 1.1e+06.
std::string short_number(double value);

} // namespace qxhost
