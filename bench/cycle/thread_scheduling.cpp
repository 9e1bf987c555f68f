/*
 * Reads the stat file of the process's threads under /proc/self/task, turns the policy and
 * real-time priority into a short text and counts the threads that share a text. A thread whose
 * file can't be read or parsed yields an empty text and is left out of the count. When nothing
 * could be counted, the result says so instead of being empty.
 */
#include "thread_scheduling.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace bench {

namespace {

const char *policy_name(int policy)
{
    switch (policy) {
    case 0:
        return "SCHED_OTHER";
    case 1:
        return "SCHED_FIFO";
    case 2:
        return "SCHED_RR";
    case 3:
        return "SCHED_BATCH";
    case 5:
        return "SCHED_IDLE";
    default:
        return "SCHED_?";
    }
}

// "SCHED_FIFO/40" from a task's stat line, or empty when unreadable. The
// fields after the command name's ')' start at field 3; rt_priority is
// field 40 and policy field 41.
std::string scheduling_of(const std::filesystem::path &stat_file)
{
    std::ifstream in(stat_file);
    std::string line;
    // The command name may itself hold spaces and ')', so the split starts after the last ')' in
    // the line.
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos)
        return "";
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    if (fields.size() < 39)
        return "";
    // fields[0] is field 3, so field 40 sits at index 37 and field 41 at index 38.
    const int priority = std::stoi(fields[37]);
    const int policy = std::stoi(fields[38]);
    std::string text = policy_name(policy);
    return priority ? text + "/" + std::to_string(priority) : text;
}

} // namespace

std::string describe_thread_scheduling()
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::map<std::string, int> seen;
    // With the error code given, a missing directory yields no entries instead of an exception.
    for (const auto &task : fs::directory_iterator("/proc/self/task", error)) {
        const std::string scheduling = scheduling_of(task.path() / "stat");
        if (!scheduling.empty())
            ++seen[scheduling];
    }
    if (seen.empty())
        return "unknown (no /proc)";
    std::string text;
    for (const auto &[scheduling, threads] : seen)
        text += (text.empty() ? "" : ", ") + scheduling + " x" +
                std::to_string(threads);
    return text;
}

} // namespace bench
