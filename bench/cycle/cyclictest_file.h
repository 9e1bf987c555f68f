// A cyclictest run that the caller started, e.g. because this program runs
// without the privileges cyclictest needs: only its histogram file is
// known, which appears whole when the run has ended (written elsewhere and
// renamed into place).
#pragma once

#include "cyclictest_side.h"

#include <cstdint>
#include <string>

namespace bench {

class cyclictest_file : public cyclictest_side {
public:
    cyclictest_file(std::string histogram_path, uint32_t wait_seconds);

    // Waits up to wait_seconds for the file, then reads it.
    latency_summary finish() override;
    std::string description() const override;

private:
    std::string histogram_path_;
    uint32_t wait_seconds_;
};

} // namespace bench
