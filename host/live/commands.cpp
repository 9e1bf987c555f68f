#include "live/commands.h"

#include "text/words.h"

namespace qxhost {

namespace {

constexpr char kHelp[] =
    "commands: watch NAME | unwatch NAME | force NAME VALUE | "
    "write NAME VALUE | release NAME | release all | list | log LEVEL TEXT | "
    "stats | quit";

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
    const std::string level(text::next_word(&rest));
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
    if (command != "force" && command != "write" && command != "watch" &&
        command != "unwatch" && command != "release")
        throw session_error("unknown command " + command + "; " + kHelp);
    const std::string name =
        needing_name(command, std::string(text::next_word(&rest)));
    if (command == "force") {
        if (rest.empty())
            throw session_error("force wants a name and a value");
        session.force(name, std::string(rest));
        return "forced " + name;
    }
    if (command == "write") {
        if (rest.empty())
            throw session_error("write wants a name and a value");
        session.write(name, std::string(rest));
        return "wrote " + name;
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
    const std::string command(text::next_word(&rest));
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
