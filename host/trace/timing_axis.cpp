#include "trace/timing_axis.h"

#include "clock/nanoseconds.h"

#include <cstdio>

namespace qxhost {

namespace {

// The smallest step of 1, 2 or 5 times a power of ten nanoseconds that
// divides span into at most max_marks parts.
int64_t round_step(int64_t span, int max_marks)
{
    int64_t power = 1;
    for (;;) {
        for (int64_t factor : {1, 2, 5}) {
            if (span / (factor * power) < max_marks)
                return factor * power;
        }
        power *= 10;
    }
}

} // namespace

std::string short_number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::vector<axis_mark> axis_marks(int64_t start_ns, int64_t end_ns,
                                  int max_marks)
{
    std::vector<axis_mark> marks;
    if (end_ns <= start_ns || max_marks < 1)
        return marks;
    const int64_t step = round_step(end_ns - start_ns, max_marks);
    int64_t time = (start_ns + step - 1) / step * step;
    if (start_ns < 0)
        time = start_ns / step * step;
    for (; time <= end_ns; time += step)
        marks.push_back(
            {time, short_number(seconds_of(static_cast<double>(time)))});
    return marks;
}

} // namespace qxhost
