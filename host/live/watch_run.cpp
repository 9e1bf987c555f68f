/*
 * Runs three activities side by side: one thread hands out samples, an optional one polls the log,
 * and the calling thread carries out commands until quit, an interrupt or the time limit. Their
 * lines go through run_output, to the table when there is one and to the terminal otherwise. The
 * end follows a fixed order: session closed, PLC stopped, threads joined, table removed, and the
 * remaining log records printed.
 */
#include "live/watch_run.h"

#include "clock/host_clock.h"
#include "clock/interrupts.h"
#include "debug/log_reader.h"
#include "debug/sample_printer.h"
#include "live/command_input.h"
#include "live/commands.h"
#include "live/console_table.h"
#include "text/print_line.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

namespace qxhost {

namespace {

// Where the lines of a run go: printed, or into the table's messages.
class run_output {
public:
    explicit run_output(console_table *table) : table_(table) {}
    void line(const std::string &text) const
    {
        if (table_)
            table_->message(text);
        else
            print_line(stdout, text);
    }
    void error(const std::string &text) const
    {
        if (table_)
            table_->message(text);
        else
            print_line(stderr, text);
    }
    console_table *table() const { return table_; }

private:
    // Not owned, null without a table. The threads that write through it must have ended before
    // the table is destroyed.
    console_table *table_;
};

// Body of the sample thread; it ends when next_sample returns nothing. The pointers belong to
// run_watched, which joins the thread before they go out of scope.
void show_samples(debug_session *session, const watch_options *options,
                  int64_t start, console_table *table)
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
        // Unlike the statistics, on_sample and the table, the trace is given the wake-up too.
        if (options->trace)
            options->trace->record(*sample, stamp);
        if (options->on_sample && !wake_up)
            options->on_sample(*sample);
        if (table) {
            if (!wake_up)
                table->sample(*sample);
            continue;
        }
        const std::string line = printer.line_for(*sample);
        if (!line.empty())
            print_line(stdout, line);
    }
}

// Polls the log on a thread of its own.
class log_watcher {
public:
    log_watcher(const exports &api, const run_output &out)
        : reader_(api), out_(out), thread_([this] { watch(); })
    {
    }

    // Ends the thread; then show_rest(out) shows what the last cycles
    // added.
    void stop()
    {
        stop_.store(true);
        thread_.join();
    }
    void show_rest(const run_output &out)
    {
        // The table is gone by now, so the output is replaced. No lock guards reader_ and out_,
        // hence the thread must have ended first.
        out_ = out;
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
            out_.line(log_line(record));
    }

    log_reader reader_;
    run_output out_;
    std::atomic<bool> stop_{false};
    // Declared last, so that the reader, the output and the flag exist before the thread starts
    // using them.
    std::thread thread_;
};

// Carries out the lines typed since the last look; true after quit.
bool carry_out(const std::vector<std::string> &lines, debug_session &session,
               const exports &api, const run_stats *stats,
               const run_output &out)
{
    // A failed command is reported and the next line still runs; quit drops the lines after it.
    for (const std::string &line : lines) {
        if (out.table())
            out.line("> " + line);
        const command_result result = run_command(session, api, line, stats);
        if (result.quit)
            return true;
        if (result.failed)
            out.error("error: " + result.reply);
        else if (!result.reply.empty())
            out.line(result.reply);
    }
    return false;
}

} // namespace

watch_report run_watched(deliverable &plc, debug_session &session,
                         const watch_options &options)
{
    const int64_t start = now_ns();
    std::optional<console_table> table;
    if (options.table)
        table.emplace(session, options.stats);
    // log_watcher keeps a copy of this, so only the table behind it has to outlive the log thread.
    const run_output out(table ? &*table : nullptr);
    std::thread samples(show_samples, &session, &options, start,
                        table ? &*table : nullptr);
    std::optional<log_watcher> log;
    if (options.show_log)
        log.emplace(plc.api(), out);
    std::optional<command_input> input;
    // The table reads the keyboard itself, so a second reader is not started beside it.
    if (options.read_commands && !table)
        input.emplace();
    watch_report report;
    while (!report.quit && !interrupted() &&
           !seconds_passed(start, options.seconds)) {
        if (table)
            report.quit = carry_out(table->poll(), session, plc.api(),
                                    options.stats, out);
        else if (input)
            report.quit = carry_out(input->take(), session, plc.api(),
                                    options.stats, out);
        sleep_ms(10);
    }
    report.interrupted = interrupted();
    // Runs while the PLC is still running and the session still open.
    if (options.before_stop)
        options.before_stop();
    session.close();
    plc.stop();
    // Read after stopPLC, when __tick is that of the final cycle. The sample thread may still be
    // delivering that cycle, which the statistics accept in either order.
    if (options.stats)
        options.stats->set_stopped(*plc.api().__tick);
    samples.join();
    // Stopped before the table goes, since the log thread may be writing into it.
    if (log)
        log->stop();
    table.reset();
    if (log)
        log->show_rest(run_output(nullptr));
    return report;
}

} // namespace qxhost
