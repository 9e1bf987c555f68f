/*
 * Turns a real-time run into a scenario text that can be replayed. During the run, hand-overs,
 * samples and Python replies are stored under a mutex as actions and value runs, numbered by cycle
 * from the first tick. At the end write() merges them with the cycle stamps, sorts them by cycle
 * and saves the file. Hand-overs must arrive in order, because each is compared with the one
 * before it.
 */
#include "live/run_recording.h"

#include "clock/nanoseconds.h"
#include "values/value_bytes.h"
#include "values/value_text.h"

#include "quabrix.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace qxhost {

namespace {

std::string time_text(int64_t ns)
{
    return format_value(QX_TIME, text::bytes_of(iec_time_of(ns)));
}

// "1766352300.120000000".
std::string seconds_text(int64_t ns)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%09lld",
                  static_cast<long long>(ns / kNanosPerSecond),
                  static_cast<long long>(ns % kNanosPerSecond));
    return text;
}

// Appended rather than "@" + ...: GCC 12 at -O3 warns falsely about the
// insert at the front (-Wrestrict).
std::string at(uint32_t cycle)
{
    std::string text = "@";
    text += std::to_string(cycle);
    text += ' ';
    return text;
}

std::string at_range(uint32_t first, uint32_t last)
{
    if (first == last)
        return at(first);
    std::string text = "@";
    text += std::to_string(first);
    text += "..";
    text += std::to_string(last);
    text += ' ';
    return text;
}

// The stamp lines: cycle 1 one period after the origin, and every cycle
// whose stamp is not one period after the one before it, and the last.
std::vector<std::string> stamp_lines(const std::map<uint32_t, int64_t> &stamps,
                                     uint32_t first_tick, uint32_t last_cycle,
                                     uint64_t period_ns)
{
    std::vector<std::string> lines;
    const auto period = static_cast<int64_t>(period_ns);
    bool have_origin = false;
    int64_t origin = 0, expected = 0;
    for (const auto &[tick, stamp] : stamps) {
        // Cycles count from 1, so the tick before the run gives 0 and is skipped below.
        const uint32_t cycle = tick - first_tick;
        if (cycle == 0 || cycle > last_cycle)
            continue;
        if (!have_origin) {
            // Counts back from the first stamp there is: with a period of 20 ms and cycle 3
            // stamped 100.060 s, the origin is 100.000 s.
            origin = stamp - period * cycle;
            have_origin = true;
            expected = origin + period * cycle;
            lines.push_back("origin " + seconds_text(origin));
        }
        // With a period of 20 ms and stamps 20, 40, 65 and 85 ms after the origin, cycle 3 gets a
        // line because 60 was expected. Cycle 4 follows at the right distance and gets one only as
        // the last. A cycle after a gap in the stamps differs from the expected value too and gets
        // its line.
        if (stamp != expected || cycle == last_cycle)
            lines.push_back(at(cycle) + "stamp " + time_text(stamp - origin));
        expected = stamp + period;
    }
    return lines;
}

} // namespace

run_recording::run_recording(const deliverable &plc,
                             const recording_options &options,
                             uint32_t first_tick, uint64_t period_ns)
    : plc_(plc), options_(options), first_tick_(first_tick),
      period_ns_(period_ns)
{
}

void run_recording::applied(const applied_list &list)
{
    std::lock_guard lock(mutex_);
    // A hand-over takes effect in the cycle after the tick it was finished at.
    const uint32_t cycle = cycle_of(list.tick_after) + 1;
    // The tick moved during the hand-over, so it is uncertain which cycle saw the change first.
    // Only the first such cycle is kept; 0 stands for none.
    if (list.tick_before != list.tick_after && !inexact_)
        inexact_ = cycle;
    actions_for(list, cycle);
}

// The difference to the last hand-over, as scenario actions: a force is
// "force", a force that ends one cycle later "write", the end of one
// "release". Watching alone changes no value, so every variable ever
// watched is watched for the whole replay.
void run_recording::actions_for(const applied_list &list, uint32_t cycle)
{
    // What is forced after this hand-over. It is keyed by address, so a variable must be the same
    // object in successive hand-overs.
    std::map<const variable_info *, std::vector<uint8_t>> now;
    for (const applied_variable &entry : list.variables) {
        const std::string &name = entry.variable->name;
        if (std::find(watched_.begin(), watched_.end(), name) == watched_.end())
            watched_.push_back(name);
        if (!entry.forced.empty())
            now[entry.variable] = entry.forced;
    }
    for (const auto &[variable, bytes] : forced_) {
        if (now.count(variable))
            continue;
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const variable_info *ended = variable;
        const auto found = std::find_if(
            actions_.rbegin(), actions_.rend(),
            [&](const action &a) { return a.fresh_force == ended; });
        // A force from cycle 5 that ends in cycle 6 held for one cycle, so its line becomes a
        // "write" in cycle 5 and no release is added. If it ends in cycle 9, "release" is added
        // there.
        if (found != actions_.rend() && found->cycle + 1 == cycle) {
            // Both words have five letters; the name and value after them stay as they are.
            found->line.replace(0, 5, "write");
            found->fresh_force = nullptr;
        } else {
            actions_.push_back({cycle, "release " + variable->name});
        }
    }
    for (const auto &[variable, bytes] : now) {
        const auto before = forced_.find(variable);
        if (before != forced_.end() && before->second == bytes)
            continue;
        // Only a force on a variable that was free is marked as fresh. A changed value of a
        // running force is not, so it is not turned into a "write" later.
        actions_.push_back({cycle,
                            "force " + variable->name + " " +
                                format_value(variable->type_code, bytes),
                            before == forced_.end() ? variable : nullptr});
    }
    // Replaced last, since both loops above compare with the previous state.
    forced_ = std::move(now);
}

// Joins equal values of consecutive cycles into one run: 5 in cycles 3 to 5 and 6 in cycle 6 close
// the run 3..5 and open one at 6. A missed cycle closes the run as well, so no value is claimed
// for a cycle without a sample.
void run_recording::sample(const debug_sample &sample)
{
    if (!options_.expectations || sample.values.empty())
        return;
    std::lock_guard lock(mutex_);
    const uint32_t cycle = cycle_of(sample.tick);
    for (size_t i = 0; i < sample.values.size(); ++i) {
        const std::string &name = sample.values[i].name;
        std::string value = text_of(sample, i);
        auto [entry, added] = open_runs_.try_emplace(name);
        value_run &run = entry->second;
        if (!added && run.last + 1 == cycle && run.value == value) {
            run.last = cycle;
            continue;
        }
        if (!added)
            closed_runs_.emplace_back(name, run);
        run = {cycle, cycle, std::move(value)};
    }
}

void run_recording::python_reply(uint32_t tick, const std::string &reply)
{
    // The runtime keeps the first 126 bytes of a reply.
    std::vector<uint8_t> bytes(sizeof(IEC_STRING), 0);
    const size_t length = std::min(reply.size(), sizeof(IEC_STRING::body));
    // Built in the layout of IEC_STRING, the length byte before the text, because format_value()
    // reads that. A longer reply is cut.
    bytes[0] = static_cast<uint8_t>(length);
    std::copy_n(reply.begin(), length, bytes.begin() + 1);
    std::lock_guard lock(mutex_);
    const uint32_t cycle = cycle_of(tick) + 1;
    actions_.push_back({cycle, "reply " + format_value(QX_STRING, bytes)});
}

uint32_t run_recording::first_inexact_cycle() const
{
    std::lock_guard lock(mutex_);
    return inexact_;
}

// Takes no lock itself; write() holds the mutex around it.
std::string run_recording::text(uint32_t last_cycle,
                                const std::map<uint32_t, int64_t> &stamps) const
{
    const project_description &description = plc_.description();
    std::string text = "# " + description.deliverable + " (" +
                       description.program +
                       ") recorded in real time, cycles " +
                       time_text(static_cast<int64_t>(period_ns_)) +
                       " apart but for the stamps below.\n# Replay: "
                       "quabrix-host " +
                       description.deliverable +
                       " --sim --scenario FILE (in a folder with the retain "
                       "file the run started with, or none with --fresh)\n";
    for (const std::string &name : watched_)
        text += "watch " + name + "\n";
    std::vector<action> lines;
    for (const action &a : actions_) {
        // Actions meant for a cycle after the last recorded one have nothing to act on and are
        // left out.
        if (a.cycle <= last_cycle)
            lines.push_back({a.cycle, at(a.cycle) + a.line});
    }
    for (const std::string &line :
         stamp_lines(stamps, first_tick_, last_cycle, period_ns_)) {
        // The origin line belongs to no cycle, so it goes ahead of the sorted lines.
        if (line[0] != '@') {
            text += line + "\n";
            continue;
        }
        // Reads the number after the "@" and stops at the blank: "@12 stamp ..." gives 12.
        const auto cycle = static_cast<uint32_t>(std::stoul(line.substr(1)));
        lines.push_back({cycle, line});
    }
    // A copy, because the runs are cut below and this method must leave the recording unchanged.
    // Runs still open at the end are included.
    std::vector<std::pair<std::string, value_run>> runs = closed_runs_;
    runs.insert(runs.end(), open_runs_.begin(), open_runs_.end());
    for (auto &[name, run] : runs) {
        if (run.first > last_cycle)
            continue;
        // With last cycle 8, a run 3..9 is written as 3..8; one that starts at 9 was skipped
        // above.
        run.last = std::min(run.last, last_cycle);
        lines.push_back({run.first, at_range(run.first, run.last) + "expect " +
                                        name + " " + run.value});
    }
    // Stable, so lines of the same cycle keep the order they were added in: actions, then the
    // stamp, then expectations.
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const action &a, const action &b) { return a.cycle < b.cycle; });
    for (const action &line : lines)
        text += line.line + "\n";
    return text;
}

bool run_recording::write(uint32_t final_tick,
                          const std::map<uint32_t, int64_t> &stamps,
                          std::string *message) const
{
    std::lock_guard lock(mutex_);
    const uint32_t final_cycle = cycle_of(final_tick);
    // The recording ends one cycle before the final one, so a final cycle of 5 records 1 to 4.
    // Below 2 nothing would be left, and 0 would wrap in the subtraction.
    if (final_cycle < 2) {
        *message = "no cycle ran before the stop: nothing to record";
        return false;
    }
    std::ofstream out(options_.file, std::ios::binary | std::ios::trunc);
    out << text(final_cycle - 1, stamps);
    // Closed before the check, so that an error in writing out the last buffered bytes is seen
    // too.
    out.close();
    if (!out) {
        *message = "cannot write " + options_.file;
        return false;
    }
    return true;
}

} // namespace qxhost
