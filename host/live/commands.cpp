#include "live/commands.h"

#include <cstring>

namespace qxhost {

namespace {

constexpr char kHelp[] =
    "commands: watch NAME | unwatch NAME | force NAME VALUE | release NAME | "
    "release all | list | log LEVEL TEXT | stats | quit";

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first word of rest, which is left holding what follows it.
std::string next_word(std::string_view *rest)
{
    *rest = trimmed(*rest);
    const size_t end = rest->find_first_of(" \t");
    const std::string word(rest->substr(0, end));
    rest->remove_prefix(end == std::string_view::npos ? rest->size() : end);
    *rest = trimmed(*rest);
    return word;
}

std::string listed(const debug_session &session)
{
    std::string reply = "watching:";
    const std::vector<watch_entry> list = session.watch_list();
    if (list.empty())
        return "watching nothing";
    for (const watch_entry &entry : list) {
        reply += " " + entry.name;
        if (!entry.forced_value.empty())
            reply += "=" + entry.forced_value + " (forced)";
    }
    return reply;
}

std::string logged(const exports &api, std::string_view rest)
{
    const std::string level = next_word(&rest);
    if (level.size() != 1 || level[0] < '0' || level[0] > '3')
        throw session_error("log wants a level 0 to 3, then the text");
    std::string message(rest);
    message.push_back('\0');
    if (!api.LogMessage(static_cast<uint8_t>(level[0] - '0'), message.data(),
                        static_cast<uint32_t>(message.size())))
        throw session_error("the log did not take the message");
    return "logged at level " + level;
}

std::string needing_name(const std::string &command, const std::string &name)
{
    if (name.empty())
        throw session_error(command + " wants a variable name");
    return name;
}

std::string stats_reply(const run_stats *stats)
{
    if (!stats)
        throw session_error("no statistics are kept in this run");
    return "stats: " + stats_line(stats->figures());
}

std::string carried_out(debug_session &session, const exports &api,
                        const std::string &command, std::string_view rest,
                        const run_stats *stats)
{
    if (command == "stats")
        return stats_reply(stats);
    if (command == "log")
        return logged(api, rest);
    if (command == "list")
        return listed(session);
    if (command == "help")
        return kHelp;
    if (command != "force" && command != "watch" && command != "unwatch" &&
        command != "release")
        throw session_error("unknown command " + command + "; " + kHelp);
    const std::string name = needing_name(command, next_word(&rest));
    if (command == "force") {
        if (rest.empty())
            throw session_error("force wants a name and a value");
        session.force(name, std::string(rest));
        return "forced " + name;
    }
    if (!rest.empty())
        throw session_error(command + " takes one name");
    if (command == "watch") {
        session.watch(name);
        return "watching " + name;
    }
    if (command == "unwatch") {
        session.unwatch(name);
        return "not watching " + name;
    }
    if (name == "all") {
        session.release_all();
        return "released all";
    }
    session.release(name);
    return "released " + name;
}

} // namespace

command_result run_command(debug_session &session, const exports &api,
                           std::string_view line, const run_stats *stats)
{
    std::string_view rest = line;
    const std::string command = next_word(&rest);
    command_result result;
    if (command.empty())
        return result;
    if (command == "quit") {
        result.quit = true;
        return result;
    }
    try {
        result.reply = carried_out(session, api, command, rest, stats);
    } catch (const session_error &e) {
        result.failed = true;
        result.reply = e.what();
    }
    return result;
}

std::pair<std::string, std::string> split_assignment(const std::string &text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw session_error("--force wants NAME=VALUE, not " + text);
    return {text.substr(0, equals), text.substr(equals + 1)};
}

} // namespace qxhost
