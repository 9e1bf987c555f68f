/*
 * Polls for a histogram file until it exists or a deadline passes, then hands its path to the
 * histogram parser. Existence alone counts as completion, so a file written in place could be read
 * half done.
 */
#include "cyclictest_file.h"

#include "cyclictest_histogram.h"
#include "platform.h"

#include <filesystem>
#include <stdexcept>

namespace bench {

cyclictest_file::cyclictest_file(std::string histogram_path,
                                 uint32_t wait_seconds)
    : histogram_path_(std::move(histogram_path)), wait_seconds_(wait_seconds)
{
}

latency_summary cyclictest_file::finish()
{
    // The wait is counted from this call, not from construction.
    const int64_t deadline =
        plat_monotonic_ns() + int64_t{wait_seconds_} * 1000000000;
    // With an error_code a failed lookup counts as not there yet instead of throwing, so polling
    // goes on.
    std::error_code error;
    while (!std::filesystem::exists(histogram_path_, error)) {
        if (plat_monotonic_ns() > deadline)
            throw std::runtime_error("no cyclictest histogram at " +
                                     histogram_path_);
        plat_sleep_ms(50);
    }
    return read_cyclictest_histogram(histogram_path_);
}

std::string cyclictest_file::description() const
{
    return "cyclictest started by the caller, histogram " + histogram_path_;
}

} // namespace bench
