// The command line's sync source: --sync-period-ms, --sync-phase and
// --sync-calibration, and the report at the end of the run.
#pragma once

#include "live/run_stats.h"
#include "load/deliverable.h"
#include "sync/sync_source.h"

#include <memory>

namespace CLI {
class App;
}

namespace qxhost {

void add_sync_options(CLI::App &app, sync_schedule &schedule);

class sync_run {
public:
    // Starts the sync source on plc, which has been started, when
    // schedule.period_ms is positive; its events end after seconds (when
    // positive), before the run's end stops plc. Once it aligns, stats
    // (when given) expects the aligned period.
    sync_run(deliverable &plc, const sync_schedule &schedule, double seconds,
             run_stats *stats = nullptr);

    // Sends no more sync events: before the PLC stops, so that no event
    // re-arms a timer that is being closed.
    void end_events();
    // Ends the source and prints what it saw.
    void finish();

private:
    sync_schedule schedule_;
    std::unique_ptr<sync_source> source_;
};

} // namespace qxhost
