/*
 * Collects the time stamps of the PLC's cycles by draining the runtime's trace into a map from
 * tick to nanoseconds. The constructor configures the trace, start() drains it on a thread, and
 * finish() joins that thread before it reads the rest on the caller's. The map and the drop count
 * have no lock, so they may be read only after finish().
 */
#include "live/cycle_stamps.h"

#include "clock/host_clock.h"
#include "clock/nanoseconds.h"

#include <cstring>
#include <stdexcept>

namespace qxhost {

namespace {

constexpr uint32_t kDrainEveryMs = 20;
// The tick and the time stamp.
constexpr uint32_t kRecordSize = sizeof(uint32_t) + sizeof(IEC_TIME);
// About 30 minutes of 20 ms cycles between two drains: plenty.
constexpr uint32_t kDepth = 100000;
constexpr uint32_t kRecordsPerRead = 4096;

} // namespace

cycle_stamps::cycle_stamps(const deliverable &plc)
    : api_(plc.api()), buffer_(size_t{kRecordsPerRead} * kRecordSize)
{
    const int32_t stamp = QX_TRACE_CYCLE_TIME;
    if (api_.qx_trace_configure(kDepth, &stamp, 1) != 0 ||
        api_.qx_trace_record_size() != kRecordSize)
        throw std::runtime_error("the runtime does not trace the cycles' time "
                                 "stamps (a library older than this host?)");
}

cycle_stamps::~cycle_stamps()
{
    // Covers a run that ends without finish(), for instance by an exception; a thread that still
    // runs must be joined before it is destroyed.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    api_.qx_trace_stop();
}

void cycle_stamps::start()
{
    thread_ = std::thread([this] {
        while (!stop_.load() && drain())
            sleep_ms(kDrainEveryMs);
    });
}

void cycle_stamps::finish()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    api_.qx_trace_stop();
    while (drain()) {
    }
}

// An empty read returns true until stop_ is set, which keeps the thread polling; with stop_ set it
// returns false, which ends the loop in finish(). A failed read ends either loop.
bool cycle_stamps::drain()
{
    uint32_t records = 0, dropped = 0;
    if (api_.qx_trace_read(buffer_.data(),
                           static_cast<uint32_t>(buffer_.size()), &records,
                           &dropped) != 0)
        return false;
    dropped_ += dropped;
    for (uint32_t r = 0; r < records; ++r) {
        const uint8_t *record = buffer_.data() + size_t{r} * kRecordSize;
        uint32_t tick;
        IEC_TIME stamp;
        // Copied bytewise because a record in the buffer need not be aligned for its fields.
        std::memcpy(&tick, record, sizeof tick);
        std::memcpy(&stamp, record + sizeof tick, sizeof stamp);
        stamps_[tick] = nanoseconds_of(stamp);
    }
    return records > 0 || !stop_.load();
}

} // namespace qxhost
