/*
 * Carries out one typed command line on a debug session and gives back the reply text. run_command
 * splits off the first word, and carried_out picks the helper that checks the arguments, calls the
 * session or the log and words the reply. Helpers report bad input by throwing session_error,
 * which run_command turns into a failed result, so a mistyped command does not end the run.
 */
#include "live/commands.h"

#include "load/variable_lookup.h"
#include "load/variable_patterns.h"
#include "text/words.h"

#include <algorithm>

namespace qxhost {

namespace {

constexpr char kHelp[] =
    "commands: watch NAME | unwatch NAME | force NAME VALUE | "
    "write NAME VALUE | release NAME | release all | list | vars [GLOB] | "
    "log LEVEL TEXT | stats | quit";

// The reply has the form "watching: A B=5 (forced)", where A is only watched and B is forced.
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
    // The length test refuses "12" and a missing level before level[0] is read as a digit.
    if (level.size() != 1 || level[0] < '0' || level[0] > '3')
        throw session_error("log wants a level 0 to 3, then the text");
    std::string message(rest);
    // The terminating zero is part of the size passed on: the text "hi" is logged as 3 bytes.
    message.push_back('\0');
    if (!api.LogMessage(static_cast<uint8_t>(level[0] - '0'), message.data(),
                        static_cast<uint32_t>(message.size())))
        throw session_error("the log did not take the message");
    return "logged at level " + level;
}

// "vars" and "vars GLOB": one line per variable, its name and type.
std::string variables_listed(const debug_session &session,
                             std::string_view rest)
{
    const std::string glob = rest.empty() ? "*" : std::string(rest);
    const project_description &description = session.description();
    // With no pattern given, glob is "*".
    const std::vector<const variable_info *> found =
        variables_matching(description, glob);
    if (found.empty())
        throw session_error("no variable of " + description.deliverable +
                            " matches " + glob);
    std::string reply;
    for (const variable_info *variable : found)
        reply += (reply.empty() ? "" : "\n") + variable->name + " " +
                 variable->type + (variable->retained ? " RETAIN" : "");
    return reply;
}

// watch and unwatch take a name, a glob or a block instance.
std::string watched(debug_session &session, const std::string &command,
                    const std::string &pattern)
{
    const bool watch = command == "watch";
    // One variable by name: as it always was, named as typed.
    if (!is_name_glob(pattern) &&
        find_variable(session.description(), pattern)) {
        if (watch)
            session.watch(pattern);
        else
            session.unwatch(pattern);
        return (watch ? "watching " : "not watching ") + pattern;
    }
    // A pattern, or a name that matches no single variable, lands here; reason is filled in for
    // the case that nothing is found.
    std::string reason;
    const std::vector<const variable_info *> found =
        watchable_variables(session.description(), pattern, &reason);
    if (found.empty())
        throw session_error(reason);
    // One copy of the list is taken before the loop. It lets unwatch pass over matches that are
    // not watched, where session.unwatch() would throw. Naming a single unwatched variable above
    // does throw.
    const std::vector<watch_entry> list = session.watch_list();
    std::string names;
    for (const variable_info *variable : found) {
        const bool listed =
            std::any_of(list.begin(), list.end(), [&](const watch_entry &e) {
                return e.name == variable->name;
            });
        if (watch)
            session.watch(variable->name);
        else if (listed)
            session.unwatch(variable->name);
        else
            continue;
        names += " " + variable->name;
    }
    // Only unwatch can get here with no names, since watch adds each variable found.
    if (names.empty())
        throw session_error("none of " + pattern + " is watched");
    return (watch ? "watching" : "not watching") + names;
}

std::string needing_name(const std::string &command, const std::string &name)
{
    if (name.empty())
        throw session_error(command + " wants a variable name");
    return name;
}

// stats may be null, which means the run keeps no figures; that is an ordinary failed command.
std::string stats_reply(const run_stats *stats)
{
    if (!stats)
        throw session_error("no statistics are kept in this run");
    return "stats: " + stats_line(stats->figures());
}

// Commands that need no variable name are dealt with first. Unknown words are refused before a
// name is asked for, so a typing mistake brings the help text and not a complaint about a missing
// name.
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
    if (command == "vars")
        return variables_listed(session, rest);
    if (command != "force" && command != "write" && command != "watch" &&
        command != "unwatch" && command != "release")
        throw session_error("unknown command " + command + "; " + kHelp);
    const std::string name =
        needing_name(command, std::string(text::next_word(&rest)));
    if (command == "force") {
        if (rest.empty())
            throw session_error("force wants a name and a value");
        // Everything after the name is the value, so a value may contain spaces.
        session.force(name, std::string(rest));
        return "forced " + name;
    }
    if (command == "write") {
        if (rest.empty())
            throw session_error("write wants a name and a value");
        session.write(name, std::string(rest));
        return "wrote " + name;
    }
    // From here on the commands take exactly one word, so "watch A B" is refused as a whole and A
    // is not watched.
    if (!rest.empty())
        throw session_error(command + " takes one name");
    if (command == "watch" || command == "unwatch")
        return watched(session, command, name);
    // Tested before the name is looked up, so "release all" is not taken as a variable called all.
    if (name == "all") {
        session.release_all();
        return "released all";
    }
    session.release(name);
    return "released " + name;
}

} // namespace

// An empty line does nothing and gives no reply. quit only sets a flag, and stopping the run is
// left to the caller. Exceptions other than session_error pass through.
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

// Splits at the first equals sign: "A=B=C" gives A and "B=C", and "A=" gives an empty value, which
// is left to the later parsing to judge. "=5" is refused for its missing name. The exception goes
// straight to the caller, as run_command is not involved.
std::pair<std::string, std::string> split_assignment(const std::string &text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw session_error("--force wants NAME=VALUE, not " + text);
    return {text.substr(0, equals), text.substr(equals + 1)};
}

} // namespace qxhost
