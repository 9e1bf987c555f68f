#include "live/watch_run.h"

#include "clock/host_clock.h"
#include "clock/interrupts.h"
#include "debug/log_reader.h"
#include "debug/sample_printer.h"
#include "live/command_input.h"
#include "live/commands.h"
#include "text/print_line.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

namespace qxhost {

namespace {

void show_samples(debug_session *session, const watch_options *options,
                  int64_t start)
{
    sample_printer printer(options->every);
    while (const std::optional<debug_sample> sample = session->next_sample()) {
        const int64_t stamp = now_ns() - start;
        // The wake-up at stop holds no values, under the tick of the last
        // cycle, whose sample it may have replaced: not a sample received.
        const bool wake_up =
            sample->values.empty() && !session->watch_list().empty();
        if (options->stats && !wake_up)
            options->stats->sample(sample->tick, stamp);
        if (options->trace)
            options->trace->record(*sample, stamp);
        if (options->on_sample && !wake_up)
            options->on_sample(*sample);
        const std::string line = printer.line_for(*sample);
        if (!line.empty())
            print_line(stdout, line);
    }
}

// Polls the log on a thread of its own; finish() reads what the last
// cycles added.
class log_watcher {
public:
    explicit log_watcher(const exports &api)
        : reader_(api), thread_([this] { watch(); })
    {
    }

    void finish()
    {
        stop_.store(true);
        thread_.join();
        show();
    }

private:
    void watch()
    {
        while (!stop_.load()) {
            show();
            sleep_ms(50);
        }
    }

    void show()
    {
        for (const log_record &record : reader_.poll())
            print_line(stdout, log_line(record));
    }

    log_reader reader_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Carries out the lines typed since the last look; true after quit.
bool carry_out(command_input &input, debug_session &session, const exports &api,
               const run_stats *stats)
{
    for (const std::string &line : input.take()) {
        const command_result result = run_command(session, api, line, stats);
        if (result.quit)
            return true;
        if (result.failed)
            print_line(stderr, "error: " + result.reply);
        else if (!result.reply.empty())
            print_line(stdout, result.reply);
    }
    return false;
}

} // namespace

watch_report run_watched(deliverable &plc, debug_session &session,
                         const watch_options &options)
{
    const int64_t start = now_ns();
    std::thread samples(show_samples, &session, &options, start);
    std::optional<log_watcher> log;
    if (options.show_log)
        log.emplace(plc.api());
    std::optional<command_input> input;
    if (options.read_commands)
        input.emplace();
    watch_report report;
    while (!report.quit && !interrupted() &&
           !seconds_passed(start, options.seconds)) {
        if (input)
            report.quit = carry_out(*input, session, plc.api(), options.stats);
        sleep_ms(10);
    }
    report.interrupted = interrupted();
    if (options.before_stop)
        options.before_stop();
    session.close();
    plc.stop();
    if (options.stats)
        options.stats->set_stopped(*plc.api().__tick);
    samples.join();
    if (log)
        log->finish();
    return report;
}

} // namespace qxhost
