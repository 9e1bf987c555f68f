/*
 * Takes a set of deliverables through loading, folder locking, starting, log copying and stopping.
 * run_service() drives this on the calling thread: it builds the service, starts it, makes the
 * consumers, then polls the message logs until a stop signal. Consumers go before the hubs they
 * use are stopped. A failure in these steps arrives as an exception, logged once and turned into
 * exit code 1.
 */
#include "service/service_run.h"

#include "clock/host_clock.h"
#include "clock/interrupts.h"
#include "clock/nanoseconds.h"
#include "live/tick_note.h"
#include "service/service_log.h"

namespace qxhost {

namespace {

constexpr const char *kSource = "serve";

double tick_ms(const deliverable &plc)
{
    return milliseconds_of(static_cast<double>(*plc.api().common_ticktime__));
}

// The record's text goes in as an argument to "%s", so a percent sign in it is not taken for a
// format.
void forward(served_plc &served)
{
    for (const log_record &record : served.log->poll())
        service_log(served.settings.name.c_str(), "%s",
                    log_line(record).c_str());
}

} // namespace

service::service(const service_options &options) : options_(options)
{
    for (const served_deliverable &settings : options_.deliverables) {
        served_plc served;
        served.settings = settings;
        served.plc = deliverable::load(options_.library_dir, settings.name);
        if (options_.tick_ns)
            *served.plc->api().common_ticktime__ = options_.tick_ns;
        served.hub = std::make_unique<plc_hub>(*served.plc);
        served.log = std::make_unique<log_reader>(served.plc->api());
        // The move hands over pointers, so the deliverable that the hub and the log reader were
        // made from keeps its address.
        served_.push_back(std::move(served));
    }
    // A second loop, so that a library that fails to load leaves no folder made or locked.
    for (served_plc &served : served_)
        served.folder = std::make_unique<state_folder>(options_.state_dir,
                                                       served.settings.name);
}

service::~service() { stop(); }

void service::start()
{
    // Set before the loop, because stop() does nothing without it and must end the PLCs already
    // started when a later one fails.
    started_ = true;
    for (served_plc &served : served_) {
        if (!in_folder(served.folder->path(),
                       [&] { return served.hub->start(); })) {
            stop();
            throw service_error(served.settings.name + ": startPLC failed");
        }
        service_log(kSource, "%s started in %s (unit %u, tick %g ms)",
                    served.settings.name.c_str(),
                    served.folder->path().string().c_str(),
                    served.settings.unit, tick_ms(*served.plc));
    }
}

void service::forward_logs()
{
    for (served_plc &served : served_)
        forward(served);
}

void service::stop()
{
    if (!started_)
        return;
    started_ = false;
    for (served_plc &served : served_) {
        if (!served.hub->running())
            continue;
        served.hub->stop();
        // After the hub has stopped, so that records added during the stop are copied too.
        forward(served);
        service_log(kSource, "%s stopped at tick %u",
                    served.settings.name.c_str(), *served.plc->api().__tick);
    }
}

int run_service(const service_options &options,
                const std::vector<consumer_factory> &consumers)
{
    catch_stop_signals();
    plat_ignore_hangup();
    const std::string note = tick_rounding_note(options.tick_ns);
    if (!note.empty())
        service_log(kSource, "note: %s", note.c_str());
    try {
        service running(options);
        running.start();
        std::vector<service_consumer> made;
        for (const consumer_factory &make : consumers)
            made.push_back(make(running));
        const unsigned count = static_cast<unsigned>(running.served().size());
        service_log(kSource,
                    "running %u deliverable%s; SIGTERM or Ctrl-C "
                    "stops",
                    count, count == 1 ? "" : "s");
        while (!interrupted()) {
            running.forward_logs();
            sleep_ms(50);
        }
        service_log(kSource, "stopping");
        // Drops the consumers last made first, and before the hubs stop.
        while (!made.empty())
            made.pop_back();
        running.stop();
    } catch (const std::exception &e) {
        service_log(kSource, "%s", e.what());
        return 1;
    }
    service_log(kSource, "stopped");
    return 0;
}

} // namespace qxhost
