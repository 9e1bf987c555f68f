/*
 * Offers the sync options on the command line and ties a sync source to a run. Without a positive
 * period source_ stays null, and end_events and finish do nothing. Otherwise the constructor
 * starts the source, and finish stops it before reporting, so that the timeline is complete.
 */
#include "sync/sync_run.h"

#include "sync/aligned_period.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace qxhost {

void add_sync_options(CLI::App &app, sync_schedule &schedule)
{
    // Kept so that the other two options can require it: given without a period, they are refused
    // while parsing.
    CLI::Option *period =
        app.add_option("--sync-period-ms", schedule.period_ms,
                       "Simulate a sync signal with this period and align "
                       "the tick to it")
            ->check(CLI::PositiveNumber);
    app.add_option("--sync-phase", schedule.phase_percent,
                   "Wanted phase of the sync events in the cycle, in percent")
        ->check(CLI::Range(0, 100))
        ->needs(period)
        ->capture_default_str();
    app.add_option("--sync-calibration", schedule.calibration,
                   "Sync events of the calibration beyond the first")
        ->check(CLI::NonNegativeNumber)
        ->needs(period)
        ->capture_default_str();
}

sync_run::sync_run(deliverable &plc, const sync_schedule &schedule,
                   double seconds, run_stats *stats)
    : schedule_(schedule)
{
    if (schedule.period_ms <= 0)
        return;
    sync_target target;
    // The export is found by name alone, so its real signature has to match the type of
    // target.align.
    target.align =
        reinterpret_cast<decltype(target.align)>(plc.symbol("align_tick"));
    if (!target.align)
        throw std::runtime_error("the library lacks the export align_tick");
    target.clock = plc.api().PLC_GetTime;
    target.tick = plc.api().__tick;
    target.cycle_stamp = plc.api().__CURRENT_TIME;
    schedule_.seconds = seconds;
    std::function<void()> aligning;
    if (stats) {
        // Adding 0.5 rounds to the nearest nanosecond. The callback runs later, on the source's
        // event thread, so it holds the period by value; stats is held as a pointer and must
        // outlive the source's threads.
        const int64_t period = aligned_period_ns(
            static_cast<int64_t>(schedule.period_ms * 1e6 + 0.5),
            static_cast<int64_t>(*plc.api().common_ticktime__));
        aligning = [stats, period] { stats->follow_period(period); };
    }
    std::printf("sync: events every %.3f ms, %d calibrating, then phase %d%%\n",
                schedule_.period_ms, schedule_.calibration + 1,
                schedule_.phase_percent);
    std::fflush(stdout);
    // The source's threads start inside its constructor, so target and schedule_ must be complete
    // by now.
    source_ =
        std::make_unique<sync_source>(target, schedule_, std::move(aligning));
}

void sync_run::end_events()
{
    if (source_)
        source_->stop();
}

void sync_run::finish()
{
    if (!source_)
        return;
    // After end_events this second stop() finds no thread left to join and returns the same
    // timeline. The event count is read afterwards, when it can no longer grow.
    const sync_timeline timeline = source_->stop();
    std::printf("sync: %llu events sent\n%s",
                static_cast<unsigned long long>(source_->events_sent()),
                describe(summarize(timeline, schedule_.phase_percent)).c_str());
    std::fflush(stdout);
}

} // namespace qxhost
